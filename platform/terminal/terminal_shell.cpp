#include "platform/terminal/terminal_shell.h"

#include <cstring>

#include "platform/dos/host_path.h"
#include "platform/pc/cp437.h"

namespace pc::term {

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

}  // namespace pc::term
