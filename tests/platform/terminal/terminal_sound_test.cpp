// The speaker on the terminal host: the bell, the tone through a player, the fallback.
#include "platform/terminal/terminal_sound.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

using pc::SoundMode;
using pc::term::Sound;

// What was written to the bell's descriptor so far.
class BellPipe {
  public:
    BellPipe() {
        EXPECT_EQ(pipe(fds_), 0);
        fcntl(fds_[0], F_SETFL, O_NONBLOCK);
    }
    ~BellPipe() {
        close(fds_[0]);
        close(fds_[1]);
    }
    int fd() const { return fds_[1]; }
    std::string take() {
        char buf[64];
        const ssize_t n = read(fds_[0], buf, sizeof buf);
        return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
    }

  private:
    int fds_[2];
};

// PATH for the test: only the given folder.
class PathScope {
  public:
    explicit PathScope(const std::string& dir) {
        const char* old = std::getenv("PATH");
        saved_ = old ? old : "";
        setenv("PATH", dir.c_str(), 1);
    }
    ~PathScope() { setenv("PATH", saved_.c_str(), 1); }

  private:
    std::string saved_;
};

// A folder holding a fake aplay that writes the samples it is sent to a recording.
class FakePlayer {
  public:
    FakePlayer() {
        char dir[] = "/tmp/kaldo-sound-XXXXXX";
        EXPECT_NE(mkdtemp(dir), nullptr);
        dir_ = dir;
        std::ofstream script(dir_ + "/aplay");
        script << "#!/bin/sh\nexec /bin/cat > '" << recording() << "'\n";
        script.close();
        chmod((dir_ + "/aplay").c_str(), 0755);
    }
    ~FakePlayer() { std::filesystem::remove_all(dir_); }
    const std::string& dir() const { return dir_; }
    std::string recording() const { return dir_ + "/played.raw"; }
    std::vector<uint8_t> samples() const {
        std::ifstream in(recording(), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

  private:
    std::string dir_;
};

TEST(TerminalSoundTest, SquareWaveAtTheFrequency) {
    std::vector<uint8_t> out;
    double phase = 0;
    pc::term::square_wave(out, 22050, 441, 22050, phase);  // one second: 441 periods of 50
    ASSERT_EQ(out.size(), 22050u);
    int edges = 0, highs = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        EXPECT_TRUE(out[i] == 168 || out[i] == 88) << i;
        highs += out[i] > 128;
        if (i > 0 && out[i] != out[i - 1]) ++edges;
    }
    EXPECT_NEAR(edges, 2 * 441, 2);
    EXPECT_NEAR(highs, 22050 / 2, 50);
    // Continues where it stopped: two halves give the same samples as one run.
    std::vector<uint8_t> a, b;
    double p1 = 0, p2 = 0;
    pc::term::square_wave(a, 1000, 1000, 22050, p1);
    pc::term::square_wave(b, 400, 1000, 22050, p2);
    pc::term::square_wave(b, 600, 1000, 22050, p2);
    EXPECT_EQ(a, b);
}

TEST(TerminalSoundTest, BellRingsWhenAToneStartsAndOffIsSilent) {
    BellPipe bell;
    Sound sound(SoundMode::Bell, bell.fd());
    sound.speaker(200);
    EXPECT_EQ(bell.take(), "\a");
    sound.speaker(400);  // still on: no new ring
    sound.speaker(0);
    EXPECT_EQ(bell.take(), "");
    sound.speaker(200);
    EXPECT_EQ(bell.take(), "\a");

    BellPipe quiet;
    Sound off(SoundMode::Off, quiet.fd());
    off.speaker(200);
    off.speaker(0);
    EXPECT_EQ(quiet.take(), "");
}

TEST(TerminalSoundTest, TheBeepOfAFullKeyboardBufferRingsOnceWhileItSounds) {
    BellPipe bell;
    Sound sound(SoundMode::Bell, bell.fd());
    sound.beep();
    EXPECT_EQ(bell.take(), "\a");
    sound.beep();  // within the first beep: one ring
    EXPECT_EQ(bell.take(), "");
    std::this_thread::sleep_for(Sound::kBeepLength + std::chrono::milliseconds(20));
    sound.beep();
    EXPECT_EQ(bell.take(), "\a");
    // The program's own tone keeps the speaker.
    std::this_thread::sleep_for(Sound::kBeepLength + std::chrono::milliseconds(20));
    sound.speaker(440);
    EXPECT_EQ(bell.take(), "\a");
    sound.beep();
    EXPECT_EQ(bell.take(), "");
    sound.speaker(0);

    BellPipe quiet;
    Sound off(SoundMode::Off, quiet.fd());
    off.beep();
    EXPECT_EQ(quiet.take(), "");
}

TEST(TerminalSoundTest, ToneWithoutAnyPlayerFallsBackToTheBell) {
    char dir[] = "/tmp/kaldo-sound-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    BellPipe bell;
    {
        PathScope path(dir);
        Sound sound(SoundMode::Tone, bell.fd(), Sound::kPlayer);
        EXPECT_EQ(sound.mode(), SoundMode::Bell);
        EXPECT_NE(sound.note().find("no sound output"), std::string::npos) << sound.note();
        EXPECT_NE(sound.note().find("aplay not found"), std::string::npos) << sound.note();
        sound.speaker(200);
        EXPECT_EQ(bell.take(), "\a");
    }
    rmdir(dir);
}

TEST(TerminalSoundTest, ToneIsPlayedThroughAPlayerWhileTheSpeakerIsOn) {
    FakePlayer fake;
    BellPipe bell;
    double on_ms = 0;
    {
        PathScope path(fake.dir());
        Sound sound(SoundMode::Tone, bell.fd(), Sound::kPlayer);
        ASSERT_EQ(sound.mode(), SoundMode::Tone) << sound.note();
        EXPECT_EQ(sound.player(), "aplay");
        const auto on = std::chrono::steady_clock::now();
        sound.speaker(1000);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        sound.speaker(0);
        on_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - on)
                    .count();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // silence: nothing sent
        sound.close();
    }
    EXPECT_EQ(bell.take(), "");  // a tone, not a bell
    const std::vector<uint8_t> samples = fake.samples();
    // 22050 samples a second for as long as the speaker was on (the player is kept a few
    // milliseconds ahead), and none for the silence after it.
    EXPECT_GE(samples.size(), 22050 * (on_ms - 50) / 1000);
    EXPECT_LE(samples.size(), 22050 * (on_ms + 100) / 1000);
    int edges = 0;
    for (std::size_t i = 1; i < samples.size(); ++i)
        edges += samples[i] != samples[i - 1];
    // 1000 Hz: two edges a millisecond.
    EXPECT_NEAR(static_cast<double>(edges) / samples.size() * 22050, 2000, 40);
}

// The threads of the process and, for each, the signals it blocks (SigBlk of /proc).
std::map<std::string, uint64_t> blocked_signals_by_thread() {
    std::map<std::string, uint64_t> out;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream status(task.path() / "status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("SigBlk:", 0) == 0)
                out[task.path().filename()] = std::stoull(line.substr(7), nullptr, 16);
        }
    }
    return out;
}

TEST(TerminalSoundTest, ThePlayerThreadLeavesEverySignalToTheMainThread) {
    // A signal's handler restores the terminal; on the player's thread it would run beside a
    // frame the main thread is writing.
    FakePlayer fake;
    BellPipe bell;
    const auto before = blocked_signals_by_thread();
    {
        PathScope path(fake.dir());
        Sound sound(SoundMode::Tone, bell.fd(), Sound::kPlayer);
        ASSERT_EQ(sound.mode(), SoundMode::Tone) << sound.note();
        int new_threads = 0;
        for (const auto& [tid, mask] : blocked_signals_by_thread()) {
            if (before.count(tid)) continue;
            ++new_threads;
            for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGALRM, SIGWINCH})
                EXPECT_TRUE(mask & (uint64_t{1} << (sig - 1)))
                    << "thread " << tid << " sig " << sig;
        }
        EXPECT_EQ(new_threads, 1);
        sound.close();
    }
    // The thread that made the player keeps its own mask.
    EXPECT_EQ(blocked_signals_by_thread()[std::to_string(gettid())],
              before.at(std::to_string(gettid())));
}

TEST(TerminalSoundTest, TheBeepIsAShortHighToneThroughThePlayer) {
    FakePlayer fake;
    BellPipe bell;
    {
        PathScope path(fake.dir());
        Sound sound(SoundMode::Tone, bell.fd(), Sound::kPlayer);
        ASSERT_EQ(sound.mode(), SoundMode::Tone) << sound.note();
        sound.beep();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        sound.close();
    }
    EXPECT_EQ(bell.take(), "");
    const std::vector<uint8_t> samples = fake.samples();
    // About 1/16 s (the player is kept a little ahead), then silence.
    const double ms = 1000.0 * static_cast<double>(samples.size()) / 22050;
    EXPECT_GE(ms, 55);
    EXPECT_LE(ms, 130);
    int edges = 0;
    for (std::size_t i = 1; i < samples.size(); ++i)
        edges += samples[i] != samples[i - 1];
    EXPECT_NEAR(static_cast<double>(edges) / static_cast<double>(samples.size()) * 22050,
                2 * Sound::kBeepHz, 60);
}

}  // namespace
