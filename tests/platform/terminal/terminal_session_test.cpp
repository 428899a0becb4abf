// The terminal session on a pseudo-terminal: what it sends, what it answers to, and that every
// way out leaves the terminal exactly as it was found.
#include "platform/terminal/terminal_session.h"
#include "tests/platform/terminal/stack_overflow.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstring>
#include <deque>
#include <string>
#include <thread>
#include <vector>

namespace {

using pc::term::Decoder;
using pc::term::InputEvent;
using pc::term::Session;

class Pty {
  public:
    Pty(int cols, int rows) {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        EXPECT_GE(master_, 0);
        EXPECT_EQ(grantpt(master_), 0);
        EXPECT_EQ(unlockpt(master_), 0);
        path_ = ptsname(master_);
        winsize ws{};
        ws.ws_col = static_cast<unsigned short>(cols);
        ws.ws_row = static_cast<unsigned short>(rows);
        ioctl(master_, TIOCSWINSZ, &ws);
        // Held open so that the terminal's settings outlive the session's own descriptor.
        slave_ = open(path_.c_str(), O_RDWR | O_NOCTTY);
        EXPECT_GE(slave_, 0);
    }
    ~Pty() {
        close(slave_);
        close(master_);
    }
    const std::string& path() const { return path_; }
    termios modes() const {
        termios t{};
        tcgetattr(slave_, &t);
        return t;
    }
    // What the program sent, collected until nothing more comes for a moment.
    std::string output(int quiet_ms = 100) {
        std::string out;
        char buf[4096];
        for (;;) {
            pollfd p{master_, POLLIN, 0};
            if (poll(&p, 1, quiet_ms) <= 0) break;
            const ssize_t n = read(master_, buf, sizeof buf);
            if (n <= 0) break;
            out.append(buf, static_cast<std::size_t>(n));
        }
        return out;
    }
    // The modes a shell's line editor leaves: raw, so that input waiting is read as it is.
    void make_raw() {
        termios t = modes();
        cfmakeraw(&t);
        tcsetattr(slave_, TCSANOW, &t);
    }
    // Input still waiting on the program's side (read in raw modes).
    std::string waiting_input() {
        std::string in;
        char buf[256];
        pollfd p{slave_, POLLIN, 0};
        while (poll(&p, 1, 0) > 0) {
            const ssize_t n = read(slave_, buf, sizeof buf);
            if (n <= 0) break;
            in.append(buf, static_cast<std::size_t>(n));
        }
        return in;
    }
    // What the user or the terminal sends.
    void type(const std::string& bytes) {
        ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

  private:
    int master_ = -1, slave_ = -1;
    std::string path_;
};

bool same_modes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// The positions of the parts in the output, each after the one before.
bool in_order(const std::string& out, std::initializer_list<std::string> parts) {
    std::size_t at = 0;
    for (const std::string& p : parts) {
        at = out.find(p, at);
        if (at == std::string::npos) return false;
        at += p.size();
    }
    return true;
}

Session::Settings quick() {
    Session::Settings s;
    s.capture_stderr = false;
    // Long enough for a loaded machine to pass the typed answers on (the wait ends at the DA
    // answer); only the cases without any answer wait it out.
    s.query_timeout_ms = 400;
    // Nobody here answers the question on the way out but where a test says so: a short bound.
    s.esc_drain_ms = 50;
    return s;
}

// A session begun on the pseudo-terminal, with whatever answers were typed waiting.
struct Begun {
    Session session;
    Decoder decoder;
    std::deque<InputEvent> early;
    bool begin(const Pty& pty, const Session::Settings& settings) {
        std::string error;
        const bool ok = session.begin(pty.path(), settings, decoder, early, error);
        EXPECT_TRUE(ok) << error;
        return ok;
    }
};

TEST(TerminalSessionTest, SetsItsModesAndUndoesThemExactly) {
    Pty pty(80, 24);
    const termios before = pty.modes();
    pty.type("\x1b[?62;22c");  // the terminal's answer to DA, waiting in the input already
    Session session;
    Decoder decoder;
    std::deque<InputEvent> early;
    std::string error;
    ASSERT_TRUE(session.begin(pty.path(), quick(), decoder, early, error)) << error;
    const termios raw = pty.modes();
    EXPECT_FALSE(raw.c_lflag & (ICANON | ECHO | ISIG | IEXTEN));
    EXPECT_FALSE(raw.c_iflag & (ICRNL | IXON));
    EXPECT_FALSE(raw.c_oflag & OPOST);
    EXPECT_FALSE(session.kitty());
    EXPECT_EQ(session.size().cols, 80);
    EXPECT_EQ(session.size().rows, 24);
    const std::string start = pty.output();
    // Bracketed paste asked for (DECRQM) before it is saved and switched off.
    EXPECT_TRUE(in_order(
        start, {"\x1b[?2004$p", "\x1b[?1049h", "\x1b[?1036s\x1b[?2004s", "\x1b[?1036h\x1b[?2004l",
                "\x1b[?1002h\x1b[?1003h\x1b[?1006h", "\x1b[8;25;80t", "\x1b[?u\x1b[c"}))
        << start;

    session.end();
    EXPECT_TRUE(same_modes(pty.modes(), before));
    const std::string end = pty.output();
    EXPECT_NE(end.find(pc::term::restore_sequence(true, false, false)), std::string::npos);
    EXPECT_EQ(end.find("\x1b[<u"), std::string::npos);  // nothing was pushed
}

TEST(TerminalSessionTest, KittyProtocolOnlyWhenItsAnswerComesBeforeTheDaAnswer) {
    struct Case {
        const char* name;
        std::string answers;
        bool kitty;
    } cases[] = {
        {"kitty first", "\x1b[?0u\x1b[?62c", true},
        {"DA only", "\x1b[?62c", false},
        {"kitty after DA", "\x1b[?62c\x1b[?0u", false},
        {"no answer at all", "", false},
    };
    for (const Case& c : cases) {
        Pty pty(100, 30);
        pty.type("x" + c.answers);  // a key typed before the answers is kept
        Session session;
        Decoder decoder;
        std::deque<InputEvent> early;
        std::string error;
        ASSERT_TRUE(session.begin(pty.path(), quick(), decoder, early, error)) << error;
        EXPECT_EQ(session.kitty(), c.kitty) << c.name;
        EXPECT_EQ(decoder.kitty(), c.kitty) << c.name;
        ASSERT_FALSE(early.empty()) << c.name;
        EXPECT_EQ(early.front().kind, InputEvent::Key) << c.name;
        EXPECT_EQ(early.front().keystroke, 0x2D78) << c.name;
        const std::string start = pty.output();
        EXPECT_EQ(start.find("\x1b[8;"), std::string::npos) << c.name;  // large enough
        EXPECT_EQ(start.find("\x1b[>27u") != std::string::npos, c.kitty) << c.name;
        session.end();
        const std::string end = pty.output();
        // Popped on the alternate screen, before leaving it.
        EXPECT_EQ(in_order(end, {"\x1b[<u", "\x1b[?1049l"}), c.kitty) << c.name;
    }
}

TEST(DirectColourAnswerTest, WhatEachAnswerSays) {
    struct Case {
        const char* dcs;
        int says;
    } cases[] = {
        {"1+r524742=8", 1},
        {"1+r524742=8/8/8", 1},
        {"1+r524742", 1},
        {"1+r524742=", 1},
        {"0+r524742", 0},
        {"1+r5443", -1},  // another capability (Tc)
        {"1+r52474", -1},
        {"2+r524742", -1},
        {"1$r0;48;2;1;2;3m", 1},
        {"1$r48;2;1;2;3m", 1},
        {"1$r0;48:2::1:2:3m", 1},
        {"1$r0;48:2:1:2:3m", 1},
        {"0$r0;48;2;1;2;3m", 1},  // only the content counts
        {"1$r0;48;5;16m", 0},     // folded into the palette
        {"1$r0;48;2;1;2;4m", 0},
        {"1$r0;38;2;1;2;3m", 0},  // a foreground is not what was set
        {"1$r0;48;2;1;2m", 0},
        {"1$r0;48;2m", 0},
        {"1$r0m", 0},
        {"0$r", 0},
        {"1$r", 0},
        {"1$r\" q", 0},
        {">|xterm(390)", -1},
        {"", -1},
        {"1", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pc::term::direct_colour_answer(c.dcs), c.says) << c.dcs;
}

TEST(TerminalSessionTest, AsksForDirectColourWithinTheStartUpQueries) {
    const std::string tcap_yes = "\x1bP1+r524742=8\x1b\\", tcap_no = "\x1bP0+r524742\x1b\\";
    const std::string sgr_yes = "\x1bP1$r0;48:2::1:2:3m\x1b\\", sgr_no = "\x1bP1$r0;48;5;16m\x1b\\";
    const std::string da = "\x1b[?62c";
    struct Case {
        const char* name;
        bool ask;
        std::string answers;
        bool direct;
    } cases[] = {
        {"XTGETTCAP yes", true, tcap_yes + sgr_no + da, true},
        {"DECRQSS yes", true, tcap_no + sgr_yes + da, true},
        {"both no", true, tcap_no + sgr_no + da, false},
        {"only DA", true, da, false},
        {"after DA", true, da + tcap_yes, false},
        {"no answer at all", true, "", false},
        {"not asked", false, tcap_yes + da, false},
    };
    for (const Case& c : cases) {
        Pty pty(100, 30);
        pty.type("x" + c.answers);
        Session::Settings settings = quick();
        settings.ask_direct_colour = c.ask;
        Session session;
        Decoder decoder;
        std::deque<InputEvent> early;
        std::string error;
        ASSERT_TRUE(session.begin(pty.path(), settings, decoder, early, error)) << error;
        EXPECT_EQ(session.direct_colour(), c.direct) << c.name;
        // The answers are no input; the key typed before them is.
        ASSERT_EQ(early.size(), 1u) << c.name;
        EXPECT_EQ(early.front().keystroke, 0x2D78) << c.name;
        const std::string start = pty.output();
        // Asked before DA, the colour set for the question reset.
        EXPECT_EQ(in_order(start, {"\x1bP+q524742\x1b\\", "\x1b[48;2;1;2;3m", "\x1bP$qm\x1b\\",
                                   "\x1b[0m", "\x1b[c"}),
                  c.ask)
            << c.name;
        EXPECT_EQ(start.find("\x1bP+q") != std::string::npos, c.ask) << c.name;
        session.end();
        pty.output();
    }
}

TEST(TerminalSessionTest, LeavesTheLineDrawingSetAtTheEnd) {
    Pty pty(100, 30);
    pty.type("\x1b[?62c");
    Session::Settings settings = quick();
    settings.acs_off = "\x0f";
    Session session;
    Decoder decoder;
    std::deque<InputEvent> early;
    std::string error;
    ASSERT_TRUE(session.begin(pty.path(), settings, decoder, early, error)) << error;
    pty.output();
    session.end();
    EXPECT_TRUE(in_order(pty.output(), {"\x0f", "\x1b[?1049l"}));
}

TEST(TerminalSessionTest, LeaveAndEnterForAShellOrASuspend) {
    Pty pty(80, 25);
    const termios before = pty.modes();
    Session::Settings settings = quick();
    settings.mouse = false;
    Session session;
    Decoder decoder;
    std::deque<InputEvent> early;
    std::string error;
    ASSERT_TRUE(session.begin(pty.path(), settings, decoder, early, error)) << error;
    EXPECT_EQ(pty.output().find("\x1b[?1003h"), std::string::npos);  // --no-mouse
    session.leave();
    EXPECT_FALSE(session.active());
    EXPECT_TRUE(same_modes(pty.modes(), before));
    EXPECT_NE(pty.output().find(pc::term::restore_sequence(false, false, false)),
              std::string::npos);
    session.enter();
    EXPECT_TRUE(session.active());
    EXPECT_FALSE(pty.modes().c_lflag & ICANON);
    EXPECT_NE(pty.output().find("\x1b[?1049h"), std::string::npos);
    // SIGCONT after a stop it did not see: the modes again, but no save over its own modes.
    session.reassert();
    const std::string again = pty.output();
    EXPECT_NE(again.find("\x1b[?1036h\x1b[?2004l"), std::string::npos) << again;
    EXPECT_EQ(again.find("\x1b[?1036s"), std::string::npos) << again;
    EXPECT_EQ(again.find("\x1b[?2004s"), std::string::npos) << again;
    session.end();
    EXPECT_TRUE(same_modes(pty.modes(), before));
}

// The way out asks the device attributes once everything is sent back: every mouse report
// still in flight comes before the answer and is eaten; what the user types after it is left
// for the shell. No answer: the wait is bounded and whatever came is dropped.
TEST(TerminalSessionTest, TheWayOutDrainsUpToTheAnswerToItsQuestion) {
    const std::string reports = "\x1b[<35;10;5M\x1b[<0;11;5M\x1b[<0;11;5m";
    struct Case {
        const char* name;
        std::string start_answer;  // to the questions at start
        std::string late;          // typed before the way out, read by nobody so far
        bool asked;                // the question goes out at the end
        std::string left;          // what the shell gets
    } cases[] = {
        {"answered", "\x1b[?62;22c", reports + "\x1b[?62;22c" + "ls\r", true, "ls\r"},
        {"the answer split by a report", "\x1b[?62c", "\x1b[?6\x1b[<0;1;1M\x1b[?1;2cx", true, "x"},
        {"no answer now", "\x1b[?62c", reports + "ls", true, ""},
        {"never answered", "", reports + "\x1b[?62cls", false, ""},
    };
    for (const Case& c : cases) {
        Pty pty(80, 25);
        pty.make_raw();
        pty.type(c.start_answer);
        Begun b;
        Session::Settings settings = quick();
        settings.query_timeout_ms = c.start_answer.empty() ? 50 : settings.query_timeout_ms;
        ASSERT_TRUE(b.begin(pty, settings)) << c.name;
        pty.output();
        pty.type(c.late);
        b.session.end();
        const std::string out = pty.output();
        // Asked last, after the modes are back.
        EXPECT_EQ(in_order(out, {"\x1b[?1002l", "\x1b[?1049l", "\x1b[c"}), c.asked)
            << c.name << ": " << out;
        EXPECT_EQ(pty.waiting_input(), c.left) << c.name;
    }
}

TEST(TerminalSessionTest, StderrIsHeldBackUntilTheEnd) {
    Pty pty(80, 25);
    int sink[2];
    ASSERT_EQ(pipe(sink), 0);
    fcntl(sink[0], F_SETFL, O_NONBLOCK);
    const int saved = dup(2);
    dup2(sink[1], 2);
    Session::Settings settings = quick();
    settings.capture_stderr = true;
    Session session;
    Decoder decoder;
    std::deque<InputEvent> early;
    std::string error;
    const bool began = session.begin(pty.path(), settings, decoder, early, error);
    const char text[] = "a message while the screen is up\n";
    ASSERT_EQ(write(2, text, sizeof text - 1), static_cast<ssize_t>(sizeof text - 1));
    char buf[256];
    const ssize_t during = read(sink[0], buf, sizeof buf);
    session.end();
    const ssize_t after = read(sink[0], buf, sizeof buf);
    dup2(saved, 2);
    close(saved);
    close(sink[0]);
    close(sink[1]);
    ASSERT_TRUE(began) << error;
    EXPECT_LT(during, 0);  // nothing reached stderr meanwhile
    ASSERT_EQ(after, static_cast<ssize_t>(sizeof text - 1));
    EXPECT_EQ(std::string(buf, static_cast<std::size_t>(after)), text);
}

TEST(TerminalSessionTest, SignalsReachTheMainFlowThroughThePipe) {
    Pty pty(80, 25);
    Session session;
    Decoder decoder;
    std::deque<InputEvent> early;
    std::string error;
    ASSERT_TRUE(session.begin(pty.path(), quick(), decoder, early, error)) << error;
    EXPECT_EQ(session.take_signals(), 0u);
    kill(getpid(), SIGWINCH);
    pollfd p{session.signal_fd(), POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 1000), 1);  // an idle wait wakes up
    EXPECT_EQ(session.take_signals(), unsigned(pc::term::kSigResize));
    EXPECT_EQ(session.take_signals(), 0u);
    session.end();
}

TEST(TerminalSessionTest, BracketedPasteIsPutBackAsTheTerminalHadIt) {
    struct Case {
        const char* name;
        std::string answer;  // to DECRQM 2004
        const char* back;    // what follows the restore of the saved mode
    } cases[] = {
        {"on", "\x1b[?2004;1$y", "\x1b[?2004h"},
        {"off", "\x1b[?2004;2$y", "\x1b[?2004l"},
        {"on for good", "\x1b[?2004;3$y", "\x1b[?2004h"},
        {"not known", "\x1b[?2004;0$y", nullptr},
        {"no answer", "", nullptr},
    };
    for (const Case& c : cases) {
        Pty pty(80, 25);
        pty.type(c.answer + "\x1b[?62c");
        Session session;
        Decoder decoder;
        std::deque<InputEvent> early;
        std::string error;
        ASSERT_TRUE(session.begin(pty.path(), quick(), decoder, early, error)) << error;
        EXPECT_TRUE(early.empty()) << c.name;  // the answer is no input
        pty.output();
        session.leave();  // a shell escape gives it back too
        std::string out = pty.output();
        session.enter();
        pty.output();
        session.end();
        out += "|" + pty.output();
        for (const std::string& part : {out.substr(0, out.find('|')), out.substr(out.find('|'))}) {
            if (c.back != nullptr) {
                EXPECT_TRUE(in_order(part, {"\x1b[?2004r", c.back, "\x1b[?1049l"})) << c.name;
            } else {
                EXPECT_TRUE(in_order(part, {"\x1b[?2004r", "\x1b[?1049l"})) << c.name;
                EXPECT_EQ(part.find("\x1b[?2004h"), std::string::npos) << c.name;
                EXPECT_EQ(part.find("\x1b[?2004l"), std::string::npos) << c.name;
            }
        }
    }
}

TEST(TerminalSessionTest, SynchronizedOutputIsEndedOnceAtTheEnd) {
    Pty pty(80, 25);
    pty.type("\x1b[?62c");
    Session session;
    Decoder decoder;
    std::deque<InputEvent> early;
    std::string error;
    ASSERT_TRUE(session.begin(pty.path(), quick(), decoder, early, error)) << error;
    session.write("\x1b[?2026h\x1b[Hframe\x1b[?2026l");
    session.end();
    const std::string out = pty.output();
    std::size_t ends = 0;
    for (std::size_t at = out.find("\x1b[?2026l"); at != std::string::npos;
         at = out.find("\x1b[?2026l", at + 1))
        ++ends;
    EXPECT_EQ(ends, 1u) << out;
    EXPECT_EQ(out.find('\x18'), std::string::npos) << "nothing was cut short";
}

// A child that takes over the pseudo-terminal (the kitty protocol answered, so its flags are
// pushed) and then does what `act` says; its wait status, and in out what it sent.
template <typename Act>
int run_session_child(Pty& pty, std::string& out, Act act, int dfl_signal = 0,
                      int ignored_signal = 0, const std::string& answers = "\x1b[?0u\x1b[?62c") {
    pty.type(answers);
    const pid_t child = fork();
    if (child == 0) {
        // As in a program without a sanitizer's handlers: the default action is found.
        if (dfl_signal != 0) signal(dfl_signal, SIG_DFL);
        if (ignored_signal != 0) signal(ignored_signal, SIG_IGN);  // as nohup leaves SIGHUP
        Session session;
        Decoder decoder;
        std::deque<InputEvent> early;
        std::string error;
        if (!session.begin(pty.path(), quick(), decoder, early, error)) _exit(3);
        act(session);
        _exit(4);
    }
    int status = 0;
    // Read while waiting: here the terminal reads.
    while (waitpid(child, &status, WNOHANG) != child)
        out += pty.output(20);
    out += pty.output(20);
    return status;
}

// What the terminal must have seen at the end: mouse reporting off, the kitty flags popped on
// the alternate screen, the cursor visible, the normal screen.
bool restored_output(const std::string& out) {
    return in_order(out, {"\x1b[?1049h", "\x1b[?1000l", "\x1b[<u", "\x1b[?25h", "\x1b[?1049l"});
}

TEST(TerminalSessionTest, EverySignalThatEndsTheProgramRestoresTheTerminalFirst) {
    std::vector<int> signals = {SIGHUP,    SIGINT,  SIGQUIT,   SIGTERM, SIGUSR1, SIGUSR2, SIGALRM,
                                SIGXCPU,   SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS,  SIGTRAP, SIGPWR,
                                SIGSTKFLT, SIGIO,   SIGSEGV,   SIGBUS,  SIGFPE,  SIGILL,  SIGABRT};
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s)
        signals.push_back(s);
    for (const int sig : signals) {
        Pty pty(80, 25);
        const termios before = pty.modes();
        std::string out;
        const int status = run_session_child(
            pty, out, [sig](Session&) { kill(getpid(), sig); }, sig);
        ASSERT_TRUE(WIFSIGNALED(status)) << strsignal(sig) << ": status " << status;
        EXPECT_EQ(WTERMSIG(status), sig) << strsignal(sig);
        EXPECT_TRUE(same_modes(pty.modes(), before)) << strsignal(sig);
        EXPECT_TRUE(restored_output(out)) << strsignal(sig);
    }
}

// A signal's way out puts back the cursor style and the window size as the normal end does.
TEST(TerminalSessionTest, AnEndingSignalPutsBackTheCursorStyleAndTheWindowSize) {
    Pty pty(80, 24);
    std::string out;
    const int status = run_session_child(
        pty, out, [](Session&) { kill(getpid(), SIGTERM); }, SIGTERM, 0,
        "\x1bP1$r6 q\x1b\\\x1b[8;24;80t\x1b[?62c");
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_TRUE(in_order(
        out, {"\x1b[8;25;80t", "\x1b[6 q", "\x1b[H\x1b[2J", "\x1b[?1049l", "\x1b[8;24;80t"}))
        << out;
}

TEST(TerminalSessionTest, AStackOverflowStillRestoresTheTerminal) {
    Pty pty(80, 25);
    const termios before = pty.modes();
    std::string out;
    const int status = run_session_child(
        pty, out, [](Session&) { _exit(static_cast<int>(kaldo_test::overflow_stack())); }, SIGSEGV);
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    EXPECT_TRUE(same_modes(pty.modes(), before));
    EXPECT_TRUE(restored_output(out)) << out;
}

TEST(TerminalSessionTest, SignalsIgnoredAtStartStayIgnoredAndSoDoesSigpipe) {
    Pty pty(80, 25);
    const termios before = pty.modes();
    std::string out;
    const int status = run_session_child(
        pty, out,
        [](Session& session) {
            // Ignored while the session runs, not caught and passed on.
            struct sigaction now {};
            sigaction(SIGUSR1, nullptr, &now);
            if (now.sa_handler != SIG_IGN || (now.sa_flags & SA_SIGINFO)) _exit(7);
            kill(getpid(), SIGUSR1);
            kill(getpid(), SIGPIPE);
            session.end();
            _exit(6);
        },
        0, SIGUSR1);
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 6);
    EXPECT_TRUE(same_modes(pty.modes(), before));
}

// The terminal stops reading (its side of the pseudo-terminal is not read while the program
// ends): a signal in the middle of a frame, and the normal end with the output queue full.
TEST(TerminalSessionTest, ATerminalThatDoesNotReadHoldsTheWayOutUpForAMomentOnly) {
    for (const bool by_signal : {true, false}) {
        SCOPED_TRACE(by_signal ? "SIGTERM while a frame waits" : "the normal end");
        Pty pty(80, 25);
        const termios before = pty.modes();
        pty.type("\x1b[?62c");
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t child = fork();
        if (child == 0) {
            Session session;
            Decoder decoder;
            std::deque<InputEvent> early;
            std::string error;
            if (!session.begin(pty.path(), quick(), decoder, early, error)) _exit(3);
            // Whatever the start sent is left unread, and the queue filled up behind it.
            const int fill = open(pty.path().c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY);
            const std::string block(512, 'x');
            // The kernel moves queued output on a little later, and takes small writes where
            // a large one finds no room: full is when not a byte more goes in for a while.
            for (int quiet = 0; quiet < 3;) {
                bool took = false;
                for (const std::size_t size : {block.size(), std::size_t(1)}) {
                    while (write(fill, block.data(), size) > 0)
                        took = true;
                }
                quiet = took ? 0 : quiet + 1;
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            [[maybe_unused]] const ssize_t n = write(ready[1], "r", 1);
            if (by_signal) {
                // Far more than the queue takes: the write waits for a reader that never comes.
                session.write("\x1b[?2026h" + std::string(1 << 20, 'y') + "\x1b[?2026l");
                _exit(4);
            }
            session.end();
            _exit(5);
        }
        close(ready[1]);
        char c = 0;
        ASSERT_EQ(read(ready[0], &c, 1), 1);
        close(ready[0]);
        if (by_signal) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            kill(child, SIGTERM);
        }
        const auto since = std::chrono::steady_clock::now();
        int status = 0;
        bool ended = false;
        while (std::chrono::steady_clock::now() - since < std::chrono::seconds(5)) {
            if (waitpid(child, &status, WNOHANG) == child) {
                ended = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - since);
        if (!ended) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            ADD_FAILURE() << "still running after 5 s";
            continue;
        }
        EXPECT_LT(took.count(), 1000);
        if (by_signal) {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
        } else {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 5) << status;
        }
        EXPECT_TRUE(same_modes(pty.modes(), before));
        // When the terminal reads again, what it had not taken of the output is (mostly)
        // gone and the restore follows the rest, after the end of a cut frame.
        const std::string out = pty.output();
        const std::string tail = out.substr(out.size() > 200 ? out.size() - 200 : 0);
        EXPECT_EQ(tail.substr(tail.size() - std::min<std::size_t>(8, tail.size())), "\x1b[?1049l")
            << testing::PrintToString(tail);
        EXPECT_TRUE(in_order(tail, {"\x1b[?1000l", "\x1b[?25h", "\x1b[?1049l"}))
            << testing::PrintToString(tail);
        EXPECT_TRUE(in_order(tail, {"\x18\x1b[?2026l", "\x1b[?1000l"}))
            << testing::PrintToString(tail);
        EXPECT_LT(out.size(), std::size_t(1) << 20);
    }
}

// The start-up questions as the decoder hands their answers over, and what each says.
TEST(CursorStyleAnswerTest, WhatEachAnswerSays) {
    struct Case {
        std::string bytes;  // as the terminal sends it
        int says;
    } cases[] = {
        {"\x1bP1$r2 q\x1b\\", 2},  // xterm: a steady block
        {"\x1bP1$r6 q\x1b\\", 6},  // a steady bar
        {"\x1bP1$r0 q\x07", 0},    // ended by BEL
        {"\x1bP0$r5 q\x1b\\", 5},  // the digit read the other way round
        {"\x1bP0$r\x1b\\", -1},    // not understood
        {"\x1bP1$r\x1b\\", -1},
        {"\x1bP1$r q\x1b\\", -1},             // no style in it
        {"\x1bP1$r12 q\x1b\\", -1},           // none there is
        {"\x1bP1$r0;48;2;1;2;3m\x1b\\", -2},  // the answer to another question
        {"\x1bP1+r524742=8\x1b\\", -2},
    };
    for (const Case& c : cases) {
        Decoder d;
        d.feed(c.bytes.data(), c.bytes.size());
        InputEvent e;
        ASSERT_TRUE(d.next(e)) << testing::PrintToString(c.bytes);
        ASSERT_EQ(e.kind, InputEvent::StringReply);
        EXPECT_EQ(pc::term::cursor_style_answer(e.text), c.says) << testing::PrintToString(c.bytes);
    }
}

// The cursor style asked before DA; the way out puts back exactly the one the terminal had, or,
// when it did not tell, the default only where the program changed the shape.
TEST(TerminalSessionTest, TheCursorStyleIsPutBackAsTheTerminalHadIt) {
    const std::string da = "\x1b[?62c", bar = "\x1bP1$r6 q\x1b\\", refused = "\x1bP0$r\x1b\\";
    struct Case {
        const char* name;
        std::string answers;
        bool shaped;       // the renderer set a shape meanwhile
        bool colour;       // the direct-colour questions asked too
        const char* back;  // the shape sequence at the end, or none
        bool direct;
    } cases[] = {
        {"told, unchanged", bar + da, false, false, "\x1b[6 q", false},
        {"told, changed", bar + da, true, false, "\x1b[6 q", false},
        {"not told, unchanged", da, false, false, nullptr, false},
        {"not told, changed", da, true, false, "\x1b[0 q", false},
        {"refused, changed", refused + da, true, false, "\x1b[0 q", false},
        {"refused, unchanged", refused + da, false, false, nullptr, false},
        {"told after DA", da + bar, true, false, "\x1b[0 q", false},
        // Among the colour answers, in the order asked.
        {"with colour", "\x1bP1$r2 q\x1b\\\x1bP0+r524742\x1b\\\x1bP1$r0;48;2;1;2;3m\x1b\\" + da,
         true, true, "\x1b[2 q", true},
        {"both refused", refused + "\x1bP0+r524742\x1b\\" + refused + da, false, true, nullptr,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pty pty(80, 25);
        pty.type(c.answers);
        Session::Settings settings = quick();
        settings.ask_direct_colour = c.colour;
        Begun b;
        ASSERT_TRUE(b.begin(pty, settings));
        Session& session = b.session;
        EXPECT_TRUE(b.early.empty());
        EXPECT_EQ(session.direct_colour(), c.direct);
        EXPECT_TRUE(in_order(pty.output(), {"\x1bP$q q\x1b\\", "\x1b[c"}));
        if (c.shaped) {
            session.write("\x1b[4 q");
            session.cursor_shaped();
        }
        session.end();
        const std::string out = pty.output();
        if (c.back != nullptr) {
            EXPECT_TRUE(in_order(out, {"\x1b[0m", c.back, "\x1b[?1049l"})) << out;
        }
        // Only that shape: never another one.
        for (const char* other : {"\x1b[0 q", "\x1b[2 q", "\x1b[6 q"}) {
            if (c.back == nullptr || std::string(other) != c.back) {
                EXPECT_EQ(out.find(other), std::string::npos) << other;
            }
        }
    }
    // The Linux console knows no DCS; its own cursor shape is put back as before.
    Pty pty(80, 25);
    pty.type(da);
    Session::Settings settings = quick();
    settings.console_cursor = true;
    Begun b;
    ASSERT_TRUE(b.begin(pty, settings));
    Session& session = b.session;
    EXPECT_EQ(pty.output().find("\x1bP"), std::string::npos);
    session.end();
    EXPECT_NE(pty.output().find("\x1b[?0c"), std::string::npos);
}

// The screen is cleared before the alternate screen is left (GNU screen without altscreen
// would keep the last frame); a terminal without one (no smcup) gets none and is cleared too.
TEST(TerminalSessionTest, TheScreenIsClearedAtTheEndWithOrWithoutAnAlternateScreen) {
    for (const bool alternate : {true, false}) {
        SCOPED_TRACE(alternate ? "alternate screen" : "none");
        Pty pty(80, 25);
        pty.type("\x1b[?62c");
        Session::Settings settings = quick();
        settings.alternate_screen = alternate;
        Begun b;
        ASSERT_TRUE(b.begin(pty, settings));
        Session& session = b.session;
        const std::string start = pty.output();
        EXPECT_EQ(start.find("\x1b[?1049h") != std::string::npos, alternate) << start;
        session.leave();
        session.enter();
        const std::string shell = pty.output();
        EXPECT_EQ(shell.find("\x1b[?1049") != std::string::npos, alternate) << shell;
        session.write("\x1b[Hframe");
        session.end();
        const std::string out = pty.output();
        if (alternate) {
            EXPECT_TRUE(in_order(out, {"\x1b[0m", "\x1b[H\x1b[2J", "\x1b[?1049l"})) << out;
        } else {
            EXPECT_TRUE(in_order(out, {"\x1b[0m", "\x1b[?25h", "\x1b[H\x1b[2J"})) << out;
            EXPECT_EQ(out.find("\x1b[?1049"), std::string::npos) << out;
        }
    }
}

// Smaller than 80 x 25 the window is asked to grow, and for its size first (in the same batch,
// before DA); that size is put back on the last way out only, and only when it was told.
TEST(TerminalSessionTest, TheWindowSizeIsAskedFirstAndPutBackAtTheEnd) {
    struct Case {
        const char* name;
        int cols, rows;
        std::string answers;
        bool asked;
        const char* back;
    } cases[] = {
        {"told", 80, 24, "\x1b[8;24;80t\x1b[?62c", true, "\x1b[8;24;80t"},
        {"not told", 80, 24, "\x1b[?62c", true, nullptr},
        {"told after DA", 80, 24, "\x1b[?62c\x1b[8;24;80t", true, nullptr},
        {"narrow", 70, 30, "\x1b[8;30;70t\x1b[?62c", true, "\x1b[8;30;70t"},
        {"large enough", 100, 30, "\x1b[8;30;100t\x1b[?62c", false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pty pty(c.cols, c.rows);
        pty.type(c.answers);
        Begun b;
        ASSERT_TRUE(b.begin(pty, quick()));
        Session& session = b.session;
        EXPECT_TRUE(b.early.empty());
        const std::string start = pty.output();
        const std::string grow = "\x1b[8;" + std::to_string(std::max(c.rows, 25)) + ";" +
                                 std::to_string(std::max(c.cols, 80)) + "t";
        EXPECT_EQ(in_order(start, {"\x1b[?1049h", "\x1b[18t", grow, "\x1b[c"}), c.asked) << start;
        EXPECT_EQ(start.find("\x1b[18t") != std::string::npos, c.asked) << start;
        // Not for a shell: the program comes back to the window it made.
        session.leave();
        session.enter();
        EXPECT_EQ(pty.output().find("\x1b[8;"), std::string::npos);
        session.end();
        const std::string out = pty.output();
        if (c.back != nullptr) {
            EXPECT_TRUE(in_order(out, {"\x1b[?1049l", c.back})) << out;
        } else {
            EXPECT_EQ(out.find("\x1b[8;"), std::string::npos) << out;
        }
    }
}

// The probe of the C locale: ä written at the start of row 2 of the alternate screen and the
// cursor position asked, before DA; the column it reports tells how wide the character came out.
TEST(TerminalSessionTest, TheCharsetProbeTellsHowWideATwoByteCharacterCameOut) {
    struct Case {
        const char* name;
        bool probe;
        std::string answers;
        int columns;
    } cases[] = {
        {"UTF-8", true, "\x1b[2;2R\x1b[?62c", 1},
        {"8-bit", true, "\x1b[2;3R\x1b[?62c", 2},
        {"no answer", true, "\x1b[?62c", 0},
        {"after DA", true, "\x1b[?62c\x1b[2;3R", 0},
        {"another row", true, "\x1b[5;3R\x1b[?62c", 0},
        {"not asked", false, "\x1b[2;3R\x1b[?62c", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pty pty(80, 25);
        pty.type("x" + c.answers);
        Session::Settings settings = quick();
        settings.probe_charset = c.probe;
        Begun b;
        ASSERT_TRUE(b.begin(pty, settings));
        Session& session = b.session;
        EXPECT_EQ(session.charset_probe(), c.columns);
        // The key typed before the answers is kept; the report is no key.
        ASSERT_EQ(b.early.size(), 1u);
        EXPECT_EQ(b.early.front().keystroke, 0x2D78);
        const std::string start = pty.output();
        EXPECT_EQ(in_order(start, {"\x1b[?1049h", "\x1b[2;1H\xC3\xA4\x1b[6n", "\x1b[c"}), c.probe)
            << start;
        EXPECT_EQ(start.find("\x1b[6n") != std::string::npos, c.probe);
        session.end();
        pty.output();
    }
}

TEST(TerminalSessionTest, NoTerminalIsAClearError) {
    for (const char* path : {"/dev/null", "/nonexistent/tty"}) {
        Session session;
        Decoder decoder;
        std::deque<InputEvent> early;
        std::string error;
        EXPECT_FALSE(session.begin(path, quick(), decoder, early, error)) << path;
        EXPECT_NE(error.find(path), std::string::npos) << error;
        EXPECT_FALSE(session.active());
    }
}

TEST(TerminalSessionTest, FinalScreenAsText) {
    std::array<uint16_t, 2000> cells;
    cells.fill(0x0720);
    const auto put = [&](int row, int col, const char* s, uint8_t attr) {
        for (int i = 0; s[i]; ++i)
            cells[row * 80 + col + i] = static_cast<uint16_t>(attr << 8 | uint8_t(s[i]));
    };
    put(0, 0, "Men", 0x70);
    cells[0 * 80 + 3] = 0x7081;  // ü in code page 437
    put(1, 2, "Fehler", 0x4F);
    cells[2 * 80 + 79] = 0x1020;  // a blue blank at the end of a row is kept
    put(3, 0, "C:\\>dir", 0x07);  // the cursor row: up to the cursor only
    const std::string colour = pc::term::screen_as_text(cells.data(), 3, 4, false);
    EXPECT_EQ(colour,
              "\x1b[0;30;47mMenü\x1b[0m\r\n"
              "\x1b[0;37;40m  \x1b[0;97;41mFehler\x1b[0m\r\n"
              "\x1b[0;37;40m" +
                  std::string(79, ' ') +
                  "\x1b[0;30;44m \x1b[0m\r\n"
                  "\x1b[0;37;40mC:\\>\x1b[0m\r\n");
    // Nothing before the cursor: the prompt starts a line of its own.
    EXPECT_EQ(pc::term::screen_as_text(cells.data(), 1, 0, false), "\x1b[0;30;47mMenü\x1b[0m\r\n");
    // Mode 7: inverse, underline, bright as the monochrome screen shows them.
    cells.fill(0x0720);
    put(0, 0, "I", 0x70);
    put(0, 1, "U", 0x01);
    put(0, 2, "B", 0x0F);
    EXPECT_EQ(pc::term::screen_as_text(cells.data(), 1, 0, true),
              "\x1b[0;7mI\x1b[0;4mU\x1b[0;1mB\x1b[0m\r\n");
}

}  // namespace
