#include "platform/batch/batch_host.h"

#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "platform/dos/spawn.h"
#include "platform/pc/host.h"
#include "platform/pc/locale_text.h"

namespace pc {

namespace {

// The signals that end the program; a child program's tree is ended first.
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

// Ctrl+D: a child program that reads its input in the pty's line mode finds its end there.
constexpr uint16_t kCtrlD = 0x2004;

bool g_output_ok = true;

const LocaleText& locale_text() {
    static const LocaleText text = [] {
        const LocaleCtype ctype = environment_ctype();
        // A locale that is not installed leaves the C locale, plain ASCII.
        return LocaleText(ctype.name.empty() ? "ANSI_X3.4-1968" : ctype.codeset);
    }();
    return text;
}

void write_out(const std::string& text) {
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) g_output_ok = false;
}

// One row of cells as a line: the characters without the blanks at its end.
std::string row_text(const uint16_t* cells) {
    std::string row;
    for (int x = 0; x < kCols; ++x)
        row += static_cast<char>(cells[x] & 0xFF);
    const std::size_t end = row.find_last_not_of(std::string_view(" \0", 2));
    row.resize(end == std::string::npos ? 0 : end + 1);
    for (char& c : row)
        if (c == 0) c = ' ';
    return row;
}

void on_ending(int sig) {
    terminate_child_trees();
    finish_child_trees();
    signal(sig, SIG_DFL);
    raise(sig);
}

class BatchHost final : public Host {
  public:
    BatchHost() {
        for (const int s : kEndingSignals) {
            struct sigaction sa {};
            sa.sa_handler = on_ending;
            sigemptyset(&sa.sa_mask);
            sigaction(s, &sa, &old_[index(s)]);
            // One our starter ignores (nohup) stays ignored.
            if (old_[index(s)].sa_handler == SIG_IGN) sigaction(s, &old_[index(s)], nullptr);
        }
    }
    ~BatchHost() override {
        for (const int s : kEndingSignals)
            sigaction(s, &old_[index(s)], nullptr);
    }
    BatchHost(const BatchHost&) = delete;
    BatchHost& operator=(const BatchHost&) = delete;

    // The rows left on the screen, once: up to the last one written or the cursor's.
    void finish() {
        if (finished_) return;
        finished_ = true;
        const uint16_t* cells = displayed_cells();
        const Cursor c = cursor(display_page());
        int last = std::min<int>(c.row, kRows) - 1;
        for (int y = kRows - 1; y > last; --y) {
            if (!row_text(cells + y * kCols).empty()) {
                last = y;
                break;
            }
        }
        for (int y = 0; y <= last; ++y)
            line(cells + y * kCols);
        std::fflush(stdout);
    }

    // --- pc::Host ------------------------------------------------------------------------

    // Nothing is ever typed; a wait on the clock sleeps until it is due.
    void pump(Poll) override {
        const std::optional<uint64_t> due = next_wake();
        if (!due) return;
        const uint64_t now = clock();
        if (*due <= now) return;
        const double seconds = static_cast<double>(*due - now) / kTicksPerSecond;
        const timespec ts{static_cast<time_t>(seconds),
                          static_cast<long>(std::fmod(seconds, 1.0) * 1e9)};
        nanosleep(&ts, nullptr);
    }

    void present() override {}

    // The local time of day, as the terminal host keeps it.
    uint64_t clock() override {
        timespec ts{};
        clock_gettime(CLOCK_REALTIME, &ts);
        tm local{};
        localtime_r(&ts.tv_sec, &local);
        const int64_t t = static_cast<int64_t>(ts.tv_sec) + local.tm_gmtoff;
        const int64_t day = t / 86400 - (t % 86400 < 0 ? 1 : 0);
        const double seconds = static_cast<double>(t - day * 86400) + ts.tv_nsec / 1e9;
        const auto ticks =
            std::min<uint64_t>(static_cast<uint64_t>(seconds * kTicksPerSecond), kTicksPerDay - 1);
        return static_cast<uint64_t>(day) * kTicksPerDay + ticks;
    }

    void speaker(uint32_t) override {}

    // Without a terminal there is no shell to hand over to.
    int run_shell(const ShellRequest&) override { return -1; }

    void child_started() override { key_push(kCtrlD); }

    void pump_child(int fd, int timeout_ms) override {
        pollfd p{fd, POLLIN, 0};
        ::poll(&p, fd >= 0 ? 1 : 0, timeout_ms);
    }

    void rows_scrolled_off(const uint16_t* cells, int rows) override {
        for (int y = 0; y < rows; ++y)
            line(cells + y * kCols);
    }

    [[noreturn]] void exit_program(int code) override {
        finish();
        pc::shutdown();
        std::fflush(nullptr);
        std::exit(code);
    }

  private:
    static std::size_t index(int sig) {
        for (std::size_t i = 0; i < std::size(kEndingSignals); ++i)
            if (kEndingSignals[i] == sig) return i;
        return 0;
    }

    void line(const uint16_t* cells) { write_out(locale_text().encode(row_text(cells)) + "\n"); }

    struct sigaction old_[std::size(kEndingSignals)] = {};
    bool finished_ = false;
};

}  // namespace

std::string batch_text(std::string_view cp437) {
    std::string out;
    for (std::size_t from = 0;;) {
        const std::size_t tab = cp437.find('\t', from);
        out += locale_text().encode(cp437.substr(from, tab - from));
        if (tab == std::string_view::npos) return out;
        out += '\t';
        from = tab + 1;
    }
}

bool batch_output_ok() {
    return g_output_ok && !std::ferror(stdout);
}

int run_batch(const Config& config, int (*entry)(int, char**), int argc, char** argv) {
    BatchHost host;
    reset(config, host);
    int code;
    try {
        code = entry(argc, argv);
    } catch (const ProgramExit& quit) {
        code = quit.code;
    }
    host.finish();
    pc::shutdown();
    return code;
}

}  // namespace pc
