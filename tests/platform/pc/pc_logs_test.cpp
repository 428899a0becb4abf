// The mouse driver's call log and the tone log are for tests: a host that does not ask for
// them (as the terminal host does not) keeps them empty however long the program polls.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/pc/host.h"
#include "platform/pc/pc.h"
#include "platform/script/script_host.h"

namespace {

// The least a host must do; it counts the tones it is told to play.
struct QuietHost : pc::Host {
    uint64_t tones = 0;
    void pump(pc::Poll) override {}
    void present() override {}
    uint64_t clock() override { return 8 * 65543; }
    void speaker(uint32_t) override { ++tones; }
    int run_shell(const pc::ShellRequest&) override { return -1; }
    [[noreturn]] void exit_program(int code) override { throw pc::ProgramExit(code); }
};

// n rounds of a mouse call and a speaker change (gate on and off in turn), each published
// by the next call.
void poll_and_toggle(int n, uint16_t function) {
    for (int i = 0; i < n; ++i) {
        pc::MouseRegs r;
        r.ax = function;
        pc::int33(r);
        pc::port_out(0x61, i % 2 == 0 ? 0x03 : 0x00);
    }
    pc::speaker_frequency();
}

TEST(MachineLogsTest, AHostThatDoesNotRecordKeepsThemEmptyOverAMillionPolls) {
    QuietHost host;
    pc::reset(pc::Config{}, host);
    constexpr int kRounds = 1'000'000;
    poll_and_toggle(kRounds, 3);
    EXPECT_TRUE(pc::mouse_call_log().empty());
    EXPECT_TRUE(pc::tone_log().empty());
    EXPECT_EQ(host.tones, uint64_t{kRounds});  // every change still reached the host
    pc::shutdown();
}

TEST(MachineLogsTest, TheScriptHostRecordsThem) {
    pc::ScriptHost host;
    pc::reset(pc::Config{}, host);
    // Function 11 reads the motion counters without asking the host for input.
    poll_and_toggle(1000, 11);
    EXPECT_EQ(pc::mouse_call_log(), std::vector<uint16_t>(1000, 11));
    const auto& tones = pc::tone_log();
    ASSERT_EQ(tones.size(), 1000u);
    EXPECT_EQ(tones.front().frequency, 1193180u / 65536);
    EXPECT_EQ(tones.back().frequency, 0u);
    pc::shutdown();
}

}  // namespace
