#include "platform/terminal/terminal_host.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/host_path.h"
#include "platform/pc/cp437.h"
#include "platform/pc/pc.h"
#include "platform/terminal/terminal_charset.h"
#include "platform/terminal/terminal_render.h"
#include "platform/terminal/terminal_session.h"
#include "platform/terminal/terminal_sound.h"

extern char** environ;

namespace pc::term {

// ---------------------------------------------------------------------------------------------
// Time

namespace {

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

}  // namespace

LocalTime local_time(const timespec& ts) {
    tm t{};
    const time_t s = ts.tv_sec;
    localtime_r(&s, &t);
    LocalTime out;
    out.day = days_from_civil(t.tm_year + 1900LL, static_cast<unsigned>(t.tm_mon + 1),
                              static_cast<unsigned>(t.tm_mday));
    out.seconds = t.tm_hour * 3600.0 + t.tm_min * 60.0 + std::min(t.tm_sec, 59) +
                  static_cast<double>(ts.tv_nsec) / 1e9;
    return out;
}

uint32_t ticks_of_day(double seconds) {
    if (seconds <= 0) return 0;
    const double ticks = std::floor(seconds * kTicksPerSecond);
    return ticks >= kTicksPerDay - 1 ? kTicksPerDay - 1 : static_cast<uint32_t>(ticks);
}

uint64_t clock_ticks(const LocalTime& t) {
    return static_cast<uint64_t>(t.day) * kTicksPerDay + ticks_of_day(t.seconds);
}

double seconds_to_next_tick(double seconds) {
    const uint32_t tick = ticks_of_day(seconds);
    const double next = tick + 1 >= kTicksPerDay ? 86400.0 : (tick + 1) / kTicksPerSecond;
    // A little past the boundary, so that the tick has changed when the wait ends.
    return std::max(next - seconds, 0.0) + 0.0002;
}

// ---------------------------------------------------------------------------------------------
// Input into the machine

uint8_t live_shift_byte(const InputEvent& e) {
    uint8_t b = e.shift_keys & 0x03;
    if (e.mods.shift && b == 0) b = 0x02;
    if (e.mods.ctrl) b |= 0x04;
    if (e.mods.alt) b |= 0x08;
    if (e.num_lock) b |= 0x20;
    if (e.caps_lock) b |= 0x40;
    return b;
}

void InputSequencer::add(const InputEvent& e) {
    if (queue_.size() < kMaxQueued) queue_.push_back(e);
}

uint64_t InputSequencer::keys_read() {
    const auto waiting = static_cast<uint64_t>(std::max(0, m_.waiting_keys()));
    return waiting >= pushed_ ? 0 : pushed_ - waiting;
}

std::optional<InputSequencer::TimePoint> InputSequencer::deadline() const {
    if (!blocked_) return std::nullopt;
    return blocked_since_ + kValve;
}

bool InputSequencer::gate_open(const Gate& gate, bool after_keys, uint64_t read, TimePoint now) {
    const bool keys_done = waiting_ == 0 && read >= pushed_;
    if ((!gate.pending && (!after_keys || keys_done)) ||
        (blocked_ && now - blocked_since_ >= kValve)) {
        blocked_ = false;
        return true;
    }
    if (!blocked_) {
        blocked_ = true;
        blocked_since_ = now;
    }
    return false;
}

bool InputSequencer::may_change(Gate& gate, bool after_keys, uint64_t read, TimePoint now) {
    if (!gate_open(gate, after_keys, read, now)) return false;
    gate.pending = true;
    gate.armed = poll_ == gate.kind;  // the program reads it right after this pump
    return true;
}

bool InputSequencer::publish_shift(uint64_t read) {
    for (; popped_ < read && !unread_mods_.empty(); ++popped_)
        unread_mods_.pop_front();
    popped_ = read;
    uint8_t b = live_;
    if (!unread_mods_.empty() || pre_ != 0) {
        const uint8_t own = unread_mods_.empty() ? pre_ : unread_mods_.front();
        b |= own & 0x0C;
        if ((own & 0x02) && !(b & 0x03)) b |= 0x02;
    }
    if (b == published_) return false;
    published_ = b;
    m_.set_shift(b);
    return true;
}

// The key at the front of the queue: its modifiers first, then the key, as far as the gates
// let it go now. A full buffer is known before anything of it is given.
InputSequencer::KeyStep InputSequencer::offer_key(const InputEvent& e, bool stale, uint64_t& read,
                                                  TimePoint now, bool& news) {
    if (m_.waiting_keys() >= kKeyBufferSize) return KeyStep::Full;
    if (e.mods_live && !stale && live_shift_byte(e) != live_) {
        // A modifier change that came with the key: first the change, then the key.
        if (!may_change(shift_gate_, true, read, now)) return KeyStep::Wait;
        live_ = live_shift_byte(e);
        news |= publish_shift(read);
    }
    const uint8_t own =
        e.mods_live ? 0
                    : static_cast<uint8_t>((e.mods.shift ? 0x02 : 0) | (e.mods.ctrl ? 0x04 : 0) |
                                           (e.mods.alt ? 0x08 : 0));
    if (own != 0 && unread_mods_.empty() && pre_ != own) {
        // The key will be the next one read: its modifiers go down before it comes.
        if (!may_change(shift_gate_, true, read, now)) return KeyStep::Wait;
        pre_ = own;
        news |= publish_shift(read);
    }
    if (!gate_open(shift_gate_, false, read, now)) return KeyStep::Wait;
    if (!m_.push_key(e.keystroke)) return KeyStep::Full;
    ++pushed_;
    unread_mods_.push_back(own);
    pre_ = 0;
    news = true;
    read = keys_read();
    publish_shift(read);
    return KeyStep::Pushed;
}

bool InputSequencer::pump(Poll poll, TimePoint now) {
    bool news = false;
    poll_ = poll;
    // A change has been looked at once a poll of its kind has returned.
    for (Gate* gate : {&shift_gate_, &mouse_gate_}) {
        if (!gate->pending) continue;
        if (gate->armed)
            gate->pending = false;
        else if (poll == gate->kind)
            gate->armed = true;
    }
    uint64_t read = keys_read();
    news |= publish_shift(read);
    // queue_[0, waiting_) are keys that wait for room in the buffer; what follows them goes
    // on in its order.
    waiting_ = 0;
    while (waiting_ < queue_.size()) {
        const auto at = queue_.begin() + static_cast<std::ptrdiff_t>(waiting_);
        const InputEvent e = *at;
        if (e.kind == InputEvent::Key) {
            if (waiting_ > 0) {
                if (waiting_ < kMaxWaitingKeys) {
                    ++waiting_;
                } else {
                    queue_.erase(at);
                    m_.key_refused();
                }
                continue;
            }
            const KeyStep step = offer_key(e, stale_ > 0, read, now, news);
            if (step == KeyStep::Wait) break;
            if (step == KeyStep::Full) {
                waiting_ = 1;
                continue;
            }
            queue_.pop_front();
            if (stale_ > 0) --stale_;
        } else if (e.kind == InputEvent::Modifiers) {
            const uint8_t b = live_shift_byte(e);
            if (b != live_) {
                if (!may_change(shift_gate_, true, read, now)) break;
                live_ = b;
                news |= publish_shift(read);
                // The keys still waiting carry the state from before this change.
                stale_ = waiting_;
            }
            queue_.erase(at);
        } else if (e.kind == InputEvent::Mouse) {
            const uint8_t buttons = e.buttons & 0x03;
            InputEvent to = e;
            if (buttons != buttons_) {
                if (!may_change(mouse_gate_, true, read, now)) break;
                buttons_ = buttons;
                queue_.erase(at);
            } else {
                // Moves in a row: only where the pointer ends up matters.
                auto last = at;
                while (last + 1 != queue_.end() && last[1].kind == InputEvent::Mouse &&
                       (last[1].buttons & 0x03) == buttons_)
                    ++last;
                to = *last;
                if (to.col != col_ || to.row != row_) {
                    if (!may_change(mouse_gate_, false, read, now)) {
                        queue_.erase(at, last);
                        break;
                    }
                }
                const bool same = to.col == col_ && to.row == row_;
                queue_.erase(at, last + 1);
                if (same) continue;
            }
            col_ = to.col;
            row_ = to.row;
            m_.set_mouse(to.col, to.row, buttons_);
            news = true;
        } else {
            queue_.erase(at);  // late answers to the start-up queries
        }
    }
    waiting_ = 0;
    if (queue_.empty()) blocked_ = false;
    return news;
}

void InputSequencer::clear() {
    // Keys typed before the terminal went away are still the program's; what was held down
    // then, and every other change, is over.
    std::erase_if(queue_, [](const InputEvent& e) { return e.kind != InputEvent::Key; });
    stale_ = queue_.size();
    live_ = 0;
    for (uint8_t& m : unread_mods_)
        m = 0;  // what was held then is up now
    pre_ = 0;
    shift_gate_ = Gate{Poll::Shift};
    mouse_gate_ = Gate{Poll::Mouse};
    blocked_ = false;
    publish_shift(keys_read());
    if (buttons_ != 0 && col_ >= 0) {
        buttons_ = 0;
        m_.set_mouse(static_cast<uint16_t>(col_), static_cast<uint16_t>(row_), 0);
    }
    buttons_ = 0;
}

// ---------------------------------------------------------------------------------------------
// The DOS shell

ShellKind shell_kind(std::string_view shell_path) {
    const auto slash = shell_path.rfind('/');
    const std::string_view name =
        slash == std::string_view::npos ? shell_path : shell_path.substr(slash + 1);
    if (name == "bash") return ShellKind::Bash;
    if (name == "sh" || name == "dash" || name == "ash" || name == "ksh" || name == "mksh" ||
        name == "ksh93" || name == "busybox")
        return ShellKind::Posix;
    if (name == "zsh") return ShellKind::Zsh;
    if (name == "fish") return ShellKind::Fish;
    return ShellKind::Other;
}

std::string translate_prompt(std::string_view dos_prompt, ShellKind kind) {
    if (kind == ShellKind::Other) return {};
    const bool fish = kind == ShellKind::Fish;
    std::string out;
    // fish: literal text gathers in one single-quoted word at a time.
    std::string quoted;
    bool open = false;
    auto word = [&](std::string_view w) {
        if (open) {
            if (!out.empty()) out += ' ';
            out += '\'' + quoted + '\'';
            quoted.clear();
            open = false;
        }
        if (w.empty()) return;
        if (!out.empty()) out += ' ';
        out += w;
    };
    // Literal text: only the characters that the shell's prompt decoding treats specially are
    // quoted (bash, with promptvars off: backslash; POSIX shells: as in double quotes; zsh:
    // the percent sign; fish: inside single quotes).
    auto literal = [&](char32_t cp) {
        if (cp < 0x20 || cp == 0x7F) return;
        switch (kind) {
            case ShellKind::Bash:
                if (cp == '\\') {
                    out += "\\\\";
                    return;
                }
                break;
            case ShellKind::Posix:
                if (cp == '\\' || cp == '$' || cp == '`') {
                    out += '\\';
                    out += static_cast<char>(cp);
                    return;
                }
                break;
            case ShellKind::Zsh:
                if (cp == '%') {
                    out += "%%";
                    return;
                }
                break;
            case ShellKind::Fish:
                open = true;
                if (cp == '\\' || cp == '\'') quoted += '\\';
                utf8_append(quoted, cp);
                return;
            case ShellKind::Other:
                return;
        }
        utf8_append(out, cp);
    };
    // A code that the shell expands: bash, POSIX, zsh, fish.
    auto code = [&](const char* b, const char* p, const char* z, const char* f) {
        switch (kind) {
            case ShellKind::Bash:
                out += b;
                break;
            case ShellKind::Posix:
                out += p;
                break;
            case ShellKind::Zsh:
                out += z;
                break;
            case ShellKind::Fish:
                word(f);
                break;
            case ShellKind::Other:
                break;
        }
    };
    for (std::size_t i = 0; i < dos_prompt.size(); ++i) {
        const auto c = static_cast<uint8_t>(dos_prompt[i]);
        if (c != '$') {
            if (c >= 0x20) literal(kCp437ToUnicode[c]);  // control codes are not shown
            continue;
        }
        if (++i >= dos_prompt.size()) break;
        char ch = dos_prompt[i];
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch + 32);
        switch (ch) {
            case '_':
                code("\\n", "\n", "\n", "\\n");
                break;
            case 'p':
                code("\\w", "$PWD", "%/", "$PWD");
                break;
            case 'g':
                literal('>');
                break;
            case 'l':
                literal('<');
                break;
            case 'b':
                literal('|');
                break;
            case 'q':
                literal('=');
                break;
            case 's':
                literal(' ');
                break;
            case '$':
                literal('$');
                break;
            case 't':
                code("\\t", "$(date +%T)", "%*", "(date +%T)");
                break;
            case 'd':
                code("\\D{%d.%m.%Y}", "$(date +%d.%m.%Y)", "%D{%d.%m.%Y}", "(date +%d.%m.%Y)");
                break;
            default:
                break;  // as DOS: an unknown code shows nothing
        }
    }
    if (fish) word({});
    return out;
}

namespace {

// The start-up files. Each reads the user's own first and then sets EXIT and the prompt, so
// that neither the user's files nor an alias of theirs takes them away.
constexpr std::string_view kBashRc =
    "# kaldo-install: the DOS shell\n"
    "if [ -f \"$HOME/.bashrc\" ]; then . \"$HOME/.bashrc\"; fi\n"
    "unalias EXIT 2>/dev/null\n"
    "EXIT() { exit \"$@\"; }\n"
    "if [ -n \"${KALDO_PS1+x}\" ]; then shopt -u promptvars; PS1=$KALDO_PS1; fi\n"
    "unset KALDO_PS1\n";

// ENV goes back to what the user had, for the shells started from this one. The set-up runs
// before the user's file too: an error in it ends the reading of this one in some shells.
constexpr std::string_view kPosixRc =
    "# kaldo-install: the DOS shell\n"
    "if [ -n \"${KALDO_ENV+x}\" ]; then ENV=$KALDO_ENV; else unset ENV; fi\n"
    "kaldo_rc=${KALDO_USER_RC-}\n"
    "unset KALDO_ENV KALDO_USER_RC\n"
    "kaldo_dos() {\n"
    "    unalias EXIT 2>/dev/null\n"
    "    EXIT() { exit \"$@\"; }\n"
    "    if [ -n \"${KALDO_PS1+x}\" ]; then PS1=$KALDO_PS1; fi\n"
    "}\n"
    "kaldo_dos\n"
    "if [ -n \"$kaldo_rc\" ] && [ -r \"$kaldo_rc\" ]; then . \"$kaldo_rc\"; fi\n"
    "kaldo_dos\n"
    "unset -f kaldo_dos\n"
    "unset kaldo_rc KALDO_PS1\n";

// ZDOTDIR points at these files until .zshrc; the user's .zshenv may move it, and their
// .zshrc is read from where it moved it to.
constexpr std::string_view kZshEnv =
    "# kaldo-install: the DOS shell\n"
    "kaldo_dir=$ZDOTDIR\n"
    "if (( ${+KALDO_ZDOTDIR} )); then export ZDOTDIR=$KALDO_ZDOTDIR; else unset ZDOTDIR; fi\n"
    "unset KALDO_ZDOTDIR\n"
    "if [[ -r ${ZDOTDIR:-$HOME}/.zshenv ]]; then builtin source ${ZDOTDIR:-$HOME}/.zshenv; fi\n"
    "kaldo_user_set=${+ZDOTDIR}\n"
    "kaldo_user=${ZDOTDIR-}\n"
    "kaldo_user_type=${(t)ZDOTDIR}\n"
    "ZDOTDIR=$kaldo_dir\n";

// Under PROMPT_SUBST (and PROMPT_BANG) the user may have set, $, ` and \ (and !) in the DOS
// text would be expanded: they are quoted then.
constexpr std::string_view kZshRc =
    "# kaldo-install: the DOS shell\n"
    "if (( kaldo_user_set )); then\n"
    "    ZDOTDIR=$kaldo_user\n"
    "    [[ $kaldo_user_type == *export* ]] && export ZDOTDIR\n"
    "else\n"
    "    unset ZDOTDIR\n"
    "fi\n"
    "unset kaldo_dir kaldo_user kaldo_user_set kaldo_user_type\n"
    "if [[ -r ${ZDOTDIR:-$HOME}/.zshrc ]]; then builtin source ${ZDOTDIR:-$HOME}/.zshrc; fi\n"
    "unalias EXIT 2>/dev/null\n"
    "function EXIT { exit \"$@\" }\n"
    "if (( ${+KALDO_PS1} )); then\n"
    "    PS1=$KALDO_PS1\n"
    "    if [[ -o promptsubst ]]; then\n"
    "        PS1=${PS1//\\\\/\\\\\\\\}\n"
    "        PS1=${PS1//\\$/\\\\\\$}\n"
    "        PS1=${PS1//\\`/\\\\\\`}\n"
    "    fi\n"
    "    if [[ -o promptbang ]]; then PS1=${PS1//\\!/!!}; fi\n"
    "fi\n"
    "unset KALDO_PS1\n";

constexpr std::string_view kFishExit = "function EXIT; exit $argv; end";

bool has_name(const char* setting, std::string_view name) {
    return std::strncmp(setting, name.data(), name.size()) == 0 && setting[name.size()] == '=';
}

}  // namespace

bool shell_needs_folder(ShellKind kind) {
    return kind == ShellKind::Bash || kind == ShellKind::Posix || kind == ShellKind::Zsh;
}

ShellLaunch shell_launch(const std::string& path, std::string_view dos_prompt,
                         const std::string& folder, const char* const* environ) {
    const ShellKind kind = shell_kind(path);
    const std::string ps1 = translate_prompt(dos_prompt, kind);
    ShellLaunch l;
    l.argv.push_back(path);
    const char* env_var = nullptr;  // ENV as the user had it
    const char* zdotdir = nullptr;  // ZDOTDIR as the user had it
    const char* home = nullptr;
    for (const char* const* e = environ; e != nullptr && *e != nullptr; ++e) {
        if (has_name(*e, "PS1") || std::strncmp(*e, "KALDO_", 6) == 0) continue;
        if (has_name(*e, "HOME")) home = *e + 5;
        if (kind == ShellKind::Posix && has_name(*e, "ENV")) {
            env_var = *e + 4;
            continue;
        }
        if (kind == ShellKind::Zsh && has_name(*e, "ZDOTDIR")) {
            zdotdir = *e + 8;
            continue;
        }
        l.env.emplace_back(*e);
    }
    if (!ps1.empty() && kind != ShellKind::Fish) l.env.push_back("KALDO_PS1=" + ps1);
    switch (kind) {
        case ShellKind::Bash:
            l.files.emplace_back("bashrc", kBashRc);
            l.argv.insert(l.argv.end(), {"--rcfile", folder + "/bashrc", "-i"});
            break;
        case ShellKind::Posix: {
            l.files.emplace_back("shrc", kPosixRc);
            l.argv.push_back("-i");
            l.env.push_back("ENV=" + folder + "/shrc");
            // The file the shell would have read: ENV's, or ksh's own without one.
            std::string user_rc;
            if (env_var != nullptr) {
                l.env.push_back(std::string("KALDO_ENV=") + env_var);
                user_rc = env_var;
            } else if (home != nullptr) {
                const std::string_view name = std::string_view(path).substr(path.rfind('/') + 1);
                if (name == "ksh" || name == "ksh93") user_rc = std::string(home) + "/.kshrc";
                if (name == "mksh") user_rc = std::string(home) + "/.mkshrc";
            }
            if (!user_rc.empty()) l.env.push_back("KALDO_USER_RC=" + user_rc);
            break;
        }
        case ShellKind::Zsh:
            l.files.emplace_back(".zshenv", kZshEnv);
            l.files.emplace_back(".zshrc", kZshRc);
            l.argv.push_back("-i");
            l.env.push_back("ZDOTDIR=" + folder);
            if (zdotdir != nullptr) l.env.push_back(std::string("KALDO_ZDOTDIR=") + zdotdir);
            break;
        case ShellKind::Fish: {
            // -C runs after the user's configuration.
            std::string init(kFishExit);
            if (!ps1.empty()) init += "; function fish_prompt; printf %s " + ps1 + "; end";
            l.argv.insert(l.argv.end(), {"-i", "-C", init});
            break;
        }
        case ShellKind::Other:
            break;
    }
    return l;
}

std::string shell_program(const char* shell, const char* path_var, const std::string& cwd) {
    return find_program(shell != nullptr && shell[0] != 0 ? shell : "/bin/sh", path_var, cwd);
}

// ---------------------------------------------------------------------------------------------
// The host

namespace {

using SteadyClock = std::chrono::steady_clock;
using std::chrono::microseconds;
using std::chrono::milliseconds;

// The program's name for what it says on stderr at its end.
std::string g_program_name = "kaldo-install";

// A printout that failed showed on the screen only as "not ready" at the next F8, if there
// was one: said once the terminal is back as it was found.
void report_printer_failures() {
    const int n = printer_failures();
    if (n == 1) std::fprintf(stderr, "%s: a printout to LPT1 failed\n", g_program_name.c_str());
    if (n > 1) std::fprintf(stderr, "%s: %d printouts to LPT1 failed\n", g_program_name.c_str(), n);
}

constexpr int kIdlePumps = 50;  // polls without news before the host sleeps
// After a wake that brought nothing but the next tick, a few passes of the program's loop
// see it; then it may sleep again.
constexpr int kIdleAfterQuietWake = kIdlePumps - 16;
constexpr auto kBusyGap = microseconds(200);    // longer between polls: the program works
constexpr auto kEscTimeout = milliseconds(25);  // a lone Esc is Esc after this
constexpr auto kInputEvery = milliseconds(1);   // how often a busy poll looks at the terminal
constexpr auto kRefreshAge = milliseconds(20);
constexpr auto kConsoleEvery = milliseconds(10);

class TerminalHost final : public Host, private MachineInput {
  public:
    TerminalHost(const Options& options, const TerminalInfo& terminal)
        : options_(options), sound_(options.sound, -1), renderer_(terminal), sequencer_(*this) {}

    ~TerminalHost() override { finish(-1); }

    const Sound& sound() const { return sound_; }

    bool start(std::string& error) {
        Session::Settings settings;
        settings.mouse = options_.machine.mouse;
        settings.console_cursor = renderer_.terminal().linux_console;
        // COLORTERM did not say 24-bit colour, nor did --colors: the terminal is asked.
        settings.ask_direct_colour = options_.colors == ColorMode::Auto &&
                                     renderer_.terminal().colors != ColorMode::Truecolor &&
                                     !renderer_.terminal().linux_console;
        settings.acs_off = renderer_.terminal().charset.acs_off();
        decoder_.set_rxvt(rxvt_family(std::getenv("TERM")));
        if (!session_.begin("/dev/tty", settings, decoder_, early_, error)) return false;
        if (settings.ask_direct_colour && session_.direct_colour()) {
            TerminalInfo truecolor = renderer_.terminal();
            truecolor.colors = ColorMode::Truecolor;
            renderer_ = Renderer(truecolor);
        }
        sound_.set_bell_fd(session_.fd());
        epoll_ = epoll_create1(EPOLL_CLOEXEC);
        for (const int fd : {session_.fd(), session_.signal_fd()}) {
            epoll_event ev{};
            ev.events = EPOLLIN;
            ev.data.fd = fd;
            if (epoll_ >= 0) epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &ev);
        }
        size_ = session_.size();
        if (session_.linux_console()) console_shift_ = std::max(0, session_.console_shift());
        const auto now = SteadyClock::now();
        last_present_ = last_pump_end_ = last_input_ = last_byte_ = last_console_ = now;
        return true;
    }

    // After pc::reset: the input that came during the start-up queries, the first picture.
    void started() {
        mouse_ = mouse_view().installed;
        for (const InputEvent& e : early_)
            add(e);
        early_.clear();
        present();
    }

    // The way out (once): the tone off, the machine closed, the terminal back, and after a
    // fatal-error end the final screen left readable.
    void finish(int code) {
        if (finished_) return;
        finished_ = true;
        sound_.close();
        std::string after;
        if (code == 1 && session_.active()) {
            const Cursor c = cursor(display_page());
            after = screen_as_text(displayed_cells(), c.row, c.col, video_mode() == 7,
                                   &renderer_.terminal().charset);
        }
        pc::shutdown();
        session_.end(after);
        report_printer_failures();
        if (epoll_ >= 0) ::close(epoll_);
        epoll_ = -1;
    }

    // std::terminate: no machine call, the terminal back as it was.
    void emergency_end() {
        if (finished_) return;
        finished_ = true;
        sound_.close();
        session_.end();
    }

    // --- pc::Host ------------------------------------------------------------------------

    void pump(Poll poll) override {
        auto now = SteadyClock::now();
        if (now - last_pump_end_ > kBusyGap) idle_ = 0;
        bool news = handle_signals();
        bool look = now - last_input_ >= kInputEvery;
        if (idle_ >= kIdlePumps) {
            present_frame();
            look = sleep(now);
            now = SteadyClock::now();
            if (!look) last_input_ = now;  // the wait has just said: nothing there
            idle_ = look ? 0 : kIdleAfterQuietWake;
        }
        if (look) news |= read_input(now);
        if (decoder_.waiting() && now - last_byte_ >= kEscTimeout) {
            decoder_.timeout();
            take_events();
        }
        news |= console_shift(now);
        news |= sequencer_.pump(poll, now);
        if (now - last_present_ >= kRefreshAge) news |= present_frame();
        idle_ = news ? 0 : idle_ + 1;
        last_pump_end_ = SteadyClock::now();
    }

    void present() override { present_frame(); }

    void refresh() override {
        handle_signals();
        if (SteadyClock::now() - last_present_ >= kRefreshAge) present_frame();
    }

    uint64_t clock() override {
        timespec ts{};
        clock_gettime(CLOCK_REALTIME, &ts);
        return clock_ticks(local_time_cached(ts));
    }

    // The time zone conversion once a second; the fraction from the clock itself.
    LocalTime local_time_cached(const timespec& ts) {
        if (ts.tv_sec != cached_second_) {
            timespec whole{ts.tv_sec, 0};
            cached_ = local_time(whole);
            cached_second_ = ts.tv_sec;
        }
        LocalTime t = cached_;
        t.seconds += static_cast<double>(ts.tv_nsec) / 1e9;
        return t;
    }

    void speaker(uint32_t frequency) override { sound_.speaker(frequency); }

    // Only the shell is the host's: other programs run in the emulated PC (pc::dos_system).
    int run_command(const char* command_line) override {
        if (command_line != nullptr && dos_is_shell_command(command_line)) return shell();
        return -1;
    }

    void pump_child(int fd, int timeout_ms) override {
        auto now = SteadyClock::now();
        handle_signals();
        read_input(now);
        take_to_machine(now);
        present_frame();
        // Keys for the child go before any wait.
        if (key_waiting_count() > 0) return;
        double wait = timeout_ms / 1000.0;
        auto cap = [&](SteadyClock::duration d) {
            wait = std::min(wait, std::max(0.0, std::chrono::duration<double>(d).count()));
        };
        if (decoder_.waiting()) cap(last_byte_ + kEscTimeout - now);
        if (session_.linux_console()) cap(kConsoleEvery);
        if (const auto due = sequencer_.deadline()) cap(*due - now);
        pollfd fds[3] = {
            {session_.fd(), POLLIN, 0}, {session_.signal_fd(), POLLIN, 0}, {fd, POLLIN, 0}};
        timespec ts{};
        ts.tv_sec = static_cast<time_t>(wait);
        ts.tv_nsec = static_cast<long>((wait - static_cast<double>(ts.tv_sec)) * 1e9);
        const int n = ppoll(fds, fd >= 0 ? 3 : 2, &ts, nullptr);
        if (n <= 0) {
            take_to_machine(SteadyClock::now());
            return;
        }
        if (fds[0].revents & (POLLHUP | POLLERR)) terminal_lost();
        now = SteadyClock::now();
        if (fds[0].revents & POLLIN) read_input(now);
        if (fds[1].revents & POLLIN) handle_signals();
        take_to_machine(now);
    }

    [[noreturn]] void exit_program(int code) override {
        finish(code);
        std::fflush(nullptr);
        std::exit(code);
    }

  private:
    // --- MachineInput ------------------------------------------------------------------------
    bool push_key(uint16_t keystroke) override { return key_push(keystroke); }
    int waiting_keys() override { return key_waiting_count(); }
    void set_shift(uint8_t shift) override { key_set_shift(shift); }
    void set_mouse(uint16_t col, uint16_t row, uint8_t buttons) override {
        mouse_host_update(col, row, buttons);
    }
    void key_refused() override { sound_.beep(); }

    // The notice covers the screen: what is typed or clicked would act on a screen nobody
    // sees (the notice says so). A button that goes up still does, so that none stays held.
    bool notice_shown() const { return size_.cols < kCols || size_.rows < kRows; }

    void add(InputEvent e) {
        if (notice_shown()) {
            if (e.kind == InputEvent::Key) return;
            if (e.kind == InputEvent::Mouse) {
                if (!mouse_ || (e.buttons & ~buttons_given_) != 0 || e.buttons == buttons_given_)
                    return;
                e.col = static_cast<uint16_t>(std::max(0, col_given_));
                e.row = static_cast<uint16_t>(std::max(0, row_given_));
                buttons_given_ = e.buttons;
                sequencer_.add(e);
                return;
            }
        }
        if (e.kind == InputEvent::Mouse) {
            if (!mouse_) return;
            // Terminal cells to screen cells: the screen is centred as the renderer draws it.
            const int ox = std::max(0, (size_.cols - kCols) / 2);
            const int oy = std::max(0, (size_.rows - kRows) / 2);
            e.col = static_cast<uint16_t>(std::clamp(int(e.col) - ox, 0, kCols - 1));
            e.row = static_cast<uint16_t>(std::clamp(int(e.row) - oy, 0, kRows - 1));
            buttons_given_ = e.buttons;
            col_given_ = e.col;
            row_given_ = e.row;
        }
        if (e.kind == InputEvent::Key || e.kind == InputEvent::Modifiers ||
            e.kind == InputEvent::Mouse)
            sequencer_.add(e);
    }

    void take_events() {
        InputEvent e;
        while (decoder_.next(e))
            add(e);
    }

    // While a child runs nobody polls the shift byte or the mouse: each kind is asked for in
    // turn, so that a key held back behind a modifier change follows at once.
    void take_to_machine(SteadyClock::time_point now) {
        if (decoder_.waiting() && now - last_byte_ >= kEscTimeout) {
            decoder_.timeout();
            take_events();
        }
        console_shift(now);
        for (int round = 0; round < 8; ++round) {
            bool news = false;
            for (const Poll p : {Poll::Shift, Poll::Mouse, Poll::Keyboard})
                news |= sequencer_.pump(p, now);
            if (!news) break;
        }
    }

    bool read_input(SteadyClock::time_point now) {
        last_input_ = now;
        bool got = false;
        char buf[4096];
        // Bounded, so that a flood still lets the program run.
        for (int i = 0; i < 16; ++i) {
            const ssize_t n = ::read(session_.fd(), buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno == EIO) terminal_lost();
            if (n <= 0) break;
            decoder_.feed(buf, static_cast<std::size_t>(n));
            got = true;
            if (static_cast<std::size_t>(n) < sizeof buf) break;
        }
        if (got) last_byte_ = now;
        take_events();
        return got;
    }

    bool console_shift(SteadyClock::time_point now) {
        if (!session_.linux_console() || now - last_console_ < kConsoleEvery) return false;
        last_console_ = now;
        const int s = session_.console_shift();
        if (s < 0 || s == console_shift_) return false;
        console_shift_ = s;
        InputEvent e;
        e.kind = InputEvent::Modifiers;
        e.mods_live = true;
        e.shift_keys = static_cast<uint8_t>(s & 0x03);
        e.mods = Mods{(s & 0x03) != 0, (s & 0x04) != 0, (s & 0x08) != 0};
        sequencer_.add(e);
        return true;
    }

    // Blocks until input, a signal, the next tick of the clock, the Esc timeout, or a held
    // change falls due. True when the terminal has input.
    bool sleep(SteadyClock::time_point now) {
        timespec real{};
        clock_gettime(CLOCK_REALTIME, &real);
        double wait = seconds_to_next_tick(local_time_cached(real).seconds);
        auto cap = [&](SteadyClock::duration d) {
            wait = std::min(wait, std::max(0.0, std::chrono::duration<double>(d).count()));
        };
        if (decoder_.waiting()) cap(last_byte_ + kEscTimeout - now);
        if (session_.linux_console()) cap(kConsoleEvery);
        if (const auto due = sequencer_.deadline()) cap(*due - now);
        if (epoll_ < 0) return true;
        // epoll keeps the terminal registered: an idle wake costs least that way.
        epoll_event events[2];
        timespec ts{};
        ts.tv_sec = static_cast<time_t>(wait);
        ts.tv_nsec = static_cast<long>((wait - static_cast<double>(ts.tv_sec)) * 1e9);
        int n = epoll_pwait2(epoll_, events, 2, &ts, nullptr);
        if (n < 0 && errno == ENOSYS)
            n = epoll_wait(epoll_, events, 2, static_cast<int>(std::ceil(wait * 1000)));
        if (n < 0) return true;  // interrupted: look anyway
        bool input = false;
        for (int i = 0; i < n; ++i) {
            if (events[i].data.fd != session_.fd()) continue;
            input = true;
            if (events[i].events & (EPOLLHUP | EPOLLERR)) terminal_lost();
        }
        return input;
    }

    // The terminal has hung up and SIGHUP is ignored (nohup): nobody can see or work the
    // program any more, so it ends as the hang-up would have ended it.
    [[noreturn]] void terminal_lost() {
        finish(-1);
        std::fflush(nullptr);
        end_by_signal(SIGHUP);
    }

    bool present_frame() {
        last_present_ = SteadyClock::now();
        if (!session_.active()) return false;
        // Most presentations find the screen unchanged: that costs a compare, not a render.
        const Frame frame = capture_frame();
        if (shown_valid_ && frame == shown_ && size_.cols == shown_cols_ &&
            size_.rows == shown_rows_)
            return false;
        shown_ = frame;
        shown_valid_ = true;
        shown_cols_ = size_.cols;
        shown_rows_ = size_.rows;
        const std::string out = renderer_.render(frame, size_.cols, size_.rows);
        if (out.empty()) return false;
        session_.write(out);
        return true;
    }

    bool handle_signals() {
        const unsigned s = session_.take_signals();
        if (s == 0) return false;
        if (s & kSigSuspend) {
            sound_.silence();
            session_.suspend();
            came_back();
            sound_.resume();
        } else if (s & kSigContinue) {
            session_.reassert();
        }
        size_ = session_.size();
        repaint();
        return true;
    }

    void repaint() {
        renderer_.invalidate();
        shown_valid_ = false;
        present_frame();
    }

    // The terminal was away: what was pressed then is gone.
    void came_back() {
        decoder_.clear();
        sequencer_.clear();
    }

    // "command": the user's shell on the real terminal, in the current DOS directory's folder,
    // with the DOS prompt and EXIT; the screen comes back in full afterwards. -1, with the
    // terminal never left, when $SHELL names nothing that can be run.
    int shell() {
        char here[4096];
        const std::string cwd = getcwd(here, sizeof here) ? here : "/";
        const std::string path = shell_program(std::getenv("SHELL"), std::getenv("PATH"), cwd);
        if (path.empty()) return -1;
        const char* dos_prompt = dos_getenv("PROMPT");
        char dos_dir[80] = {};
        std::string dir;
        if (dos_get_cwd(0, dos_dir, sizeof dos_dir) == kDosOk) dir = dos_host_path(dos_dir);

        // Without a place for its start-up files the shell still runs, as it is.
        std::string folder;
        if (shell_needs_folder(shell_kind(path))) folder = make_folder();
        ShellLaunch launch = shell_launch(path, dos_prompt ? dos_prompt : "$p$g", folder, environ);
        const auto files = launch.files;
        if (shell_needs_folder(shell_kind(path)) && !write_files(folder, files))
            launch = {{path}, {environ, environ + env_count()}, {}};
        std::vector<char*> argv, envp;
        for (auto& a : launch.argv)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : launch.env)
            envp.push_back(e.data());
        envp.push_back(nullptr);

        // What was typed before (while the screen dissolved) is the program's: taken in now,
        // it is neither dropped on the way out nor read by the shell.
        take_pending_input();
        sound_.silence();
        session_.leave();
        const int result = run_child(path, argv.data(), envp.data(), dir);
        remove_folder(folder, files);
        session_.enter();
        came_back();
        sound_.resume();
        size_ = session_.size();
        repaint();
        return result;
    }

    static std::size_t env_count() {
        std::size_t n = 0;
        while (environ[n] != nullptr)
            ++n;
        return n;
    }

    // A private folder (0700) for the start-up files; empty when none can be made.
    static std::string make_folder() {
        // A POSIX shell expands the path in ENV: TMPDIR must not bring $ or ` into it.
        const char* tmp = std::getenv("TMPDIR");
        const bool usable =
            tmp != nullptr && tmp[0] == '/' && std::strpbrk(tmp, "$`\\\"") == nullptr;
        std::string name = std::string(usable ? tmp : "/tmp") + "/kaldo-shell-XXXXXX";
        if (mkdtemp(name.data()) == nullptr) return {};
        return name;
    }

    static bool write_files(const std::string& folder,
                            const std::vector<std::pair<std::string, std::string>>& files) {
        if (folder.empty()) return false;
        for (const auto& [name, text] : files) {
            const std::string path = folder + "/" + name;
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd < 0) return false;
            const bool ok =
                ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
            ::close(fd);
            if (!ok) return false;
        }
        return true;
    }

    static void remove_folder(const std::string& folder,
                              const std::vector<std::pair<std::string, std::string>>& files) {
        if (folder.empty()) return;
        for (const auto& f : files)
            unlink((folder + "/" + f.first).c_str());
        rmdir(folder.c_str());
    }

    // Everything the terminal has sent so far, decoded into the queue; a lone Esc at the end
    // counts as Esc.
    void take_pending_input() {
        read_input(SteadyClock::now());
        if (decoder_.waiting()) {
            decoder_.timeout();
            take_events();
        }
    }

    // The child as a job of its own in the foreground of the terminal, as a shell runs one;
    // -1 when it cannot be started.
    int run_child(const std::string& path, char** argv, char** envp, const std::string& dir) {
        const int tty = session_.fd();
        const int err = isatty(session_.real_stderr()) ? session_.real_stderr() : tty;
        int report[2];
        if (pipe2(report, O_CLOEXEC) != 0) return -1;
        sigset_t all, old;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &old);
        const pid_t pid = fork();
        if (pid == 0) {
            // Only async-signal-safe calls until exec.
            setpgid(0, 0);
            tcsetpgrp(tty, getpid());  // SIGTTOU is blocked here
            struct sigaction dfl {};
            dfl.sa_handler = SIG_DFL;
            for (int s = 1; s < NSIG; ++s)
                sigaction(s, &dfl, nullptr);
            dup2(tty, 0);
            dup2(tty, 1);
            dup2(err, 2);
            if (!dir.empty() && chdir(dir.c_str()) != 0) {
                // the folder has gone: the shell starts where the program is
            }
            sigset_t none;
            sigemptyset(&none);
            pthread_sigmask(SIG_SETMASK, &none, nullptr);
            execve(path.c_str(), argv, envp);
            const int e = errno;
            [[maybe_unused]] const ssize_t n = ::write(report[1], &e, sizeof e);
            _exit(127);
        }
        ::close(report[1]);
        if (pid < 0) {
            pthread_sigmask(SIG_SETMASK, &old, nullptr);
            ::close(report[0]);
            return -1;
        }
        setpgid(pid, pid);
        tcsetpgrp(tty, pid);
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
        int exec_error = 0;
        ssize_t n;
        while ((n = ::read(report[0], &exec_error, sizeof exec_error)) < 0 && errno == EINTR) {
        }
        ::close(report[0]);
        int status = 0;
        for (;;) {
            const pid_t r = waitpid(pid, &status, WUNTRACED);
            if (r < 0 && errno == EINTR) continue;
            if (r == pid && WIFSTOPPED(status)) {
                // The DOS shell cannot be suspended: it goes on in the foreground.
                tcsetpgrp(tty, pid);
                kill(-pid, SIGCONT);
                continue;
            }
            break;
        }
        // The terminal back to our process group; from the background that takes SIGTTOU.
        sigset_t ttou;
        sigemptyset(&ttou);
        sigaddset(&ttou, SIGTTOU);
        pthread_sigmask(SIG_BLOCK, &ttou, &old);
        tcsetpgrp(tty, getpgrp());
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
        if (n > 0) return -1;
        if (WIFEXITED(status)) return WEXITSTATUS(status);
        return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : 0;
    }

    const Options& options_;
    Sound sound_;
    Session session_;
    Decoder decoder_;
    Renderer renderer_;
    InputSequencer sequencer_;
    std::deque<InputEvent> early_;
    TermSize size_;
    Frame shown_{};  // what the terminal shows
    bool shown_valid_ = false;
    int shown_cols_ = 0, shown_rows_ = 0;
    int epoll_ = -1;
    time_t cached_second_ = -1;
    LocalTime cached_{};
    bool mouse_ = false;
    uint8_t buttons_given_ = 0;  // the last mouse report given on, in screen cells
    int col_given_ = 0, row_given_ = 0;
    bool finished_ = false;
    int idle_ = 0;
    int console_shift_ = 0;
    SteadyClock::time_point last_present_{}, last_pump_end_{}, last_input_{}, last_byte_{},
        last_console_{};
};

TerminalHost* g_host = nullptr;
std::terminate_handler g_previous_terminate = nullptr;

[[noreturn]] void on_terminate() {
    if (g_host != nullptr) g_host->emergency_end();
    if (g_previous_terminate != nullptr) g_previous_terminate();
    std::abort();
}

std::string program_name(int argc, char** argv) {
    if (argc < 1 || argv == nullptr || argv[0] == nullptr) return "kaldo-install";
    const char* slash = std::strrchr(argv[0], '/');
    return slash ? slash + 1 : argv[0];
}

}  // namespace

}  // namespace pc::term

namespace pc {

int run_on_terminal(const Options& options, int (*entry)(int, char**), int argc, char** argv) {
    using term::TerminalHost;
    const std::string name = term::program_name(argc, argv);
    term::g_program_name = name;
    // Refused before the terminal is touched: a terminal that cannot place the cursor.
    const char* term = std::getenv("TERM");
    const term::TermCaps caps = term::terminfo_caps(term);
    if (const std::string refusal = term::terminal_refusal(term, caps); !refusal.empty()) {
        std::fprintf(stderr, "%s: %s\n", name.c_str(), refusal.c_str());
        return 2;
    }
    term::TerminalInfo terminal =
        term::detect_terminal(options.colors, term, std::getenv("COLORTERM"));
    terminal.charset = term::Charset(term::locale_codeset(), caps);
    Options effective = options;
    apply_no_color(effective, std::getenv("NO_COLOR"));
    TerminalHost host(effective, terminal);
    if (!host.sound().note().empty())
        std::fprintf(stderr, "%s: %s\n", name.c_str(), host.sound().note().c_str());
    std::string error;
    if (!host.start(error)) {
        std::fprintf(stderr, "%s: needs an interactive terminal: %s\n", name.c_str(),
                     error.c_str());
        return 2;
    }
    // Also when an exception leaves the entry and is caught further up.
    struct TerminateHook {
        explicit TerminateHook(TerminalHost* h) {
            term::g_host = h;
            term::g_previous_terminate = std::set_terminate(term::on_terminate);
        }
        ~TerminateHook() {
            std::set_terminate(term::g_previous_terminate);
            term::g_host = nullptr;
        }
    } hook(&host);
    reset(effective.machine, host);
    host.started();
    const int code = entry(argc, argv);
    host.finish(code);
    return code;
}

}  // namespace pc
