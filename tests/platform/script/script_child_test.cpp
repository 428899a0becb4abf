// The script host's steps for child programs: taken only while one runs.
#include <gtest/gtest.h>

#include <source_location>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/pc/pc.h"
#include "platform/script/script_host.h"

namespace {

// Filled by record_unused and shared by the tests here, so each clears it before its host exists.
std::vector<std::string> g_unused;

void record_unused(const std::source_location&, const std::string& message) {
    g_unused.push_back(message);
}

TEST(ScriptChildStepsTest, WithoutAChildTheyAndTheStepsBehindThemWait) {
    g_unused.clear();
    // The report comes when the host is destroyed, so the handler must be in place before the
    // inner block and may be put back only after it.
    const pc::UnusedStepHandler previous = pc::set_unused_step_handler(record_unused);
    std::vector<uint16_t> read;
    {
        pc::ScriptHost host;
        host.steps("a child:b c");
        pc::reset(pc::Config{}, host);
        // Only "a" is read. The child step cannot be taken, and "c" waits behind it although it is
        // meant for the program itself.
        EXPECT_THROW(for (;;) read.push_back(pc::bios_key_read()), pc::ScriptEnd);
        pc::shutdown();
    }
    pc::set_unused_step_handler(previous);
    EXPECT_EQ(read, std::vector<uint16_t>{0x1E61});
    ASSERT_EQ(g_unused.size(), 1u);
    EXPECT_EQ(g_unused[0],
              "script step 2 of 3 (child:b) was never taken: the host went away with 2 step(s) "
              "left");
}

TEST(ScriptChildStepsTest, StepSyntax) {
    g_unused.clear();
    const pc::UnusedStepHandler previous = pc::set_unused_step_handler(record_unused);
    {
        pc::ScriptHost host;
        // text:ab counts as two steps, so with child_call there are six. The refused steps below
        // add none, as the reported total shows.
        host.steps("child:text:ab child:Ctrl+C child:F1 child:Alt+X");
        host.child_call([] {});
        EXPECT_THROW(host.steps("child:text:"), std::invalid_argument);
        EXPECT_THROW(host.steps("child:Nonsense"), std::invalid_argument);
        EXPECT_THROW(host.child_text("€"), std::invalid_argument);
    }
    pc::set_unused_step_handler(previous);
    ASSERT_EQ(g_unused.size(), 1u);
    EXPECT_EQ(g_unused[0],
              "script step 1 of 6 (child:text:a) was never taken: the host went away with 6 "
              "step(s) left");
}

}  // namespace
