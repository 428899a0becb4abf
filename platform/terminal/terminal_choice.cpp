#include "platform/terminal/terminal_choice.h"

#include <langinfo.h>
#include <locale.h>

#include <cstring>
#include <string>
#include <string_view>

namespace pc::term {

TerminalInfo detect_terminal(ColorMode requested, const char* term, const char* colorterm,
                             const TermFeatures* terminfo) {
    const std::string_view t = term ? term : "";
    const std::string_view ct = colorterm ? colorterm : "";
    TerminalInfo info;
    info.linux_console = t == "linux" || t.substr(0, 6) == "linux-";
    if (requested != ColorMode::Auto) {
        info.colors = requested;
    } else if (info.linux_console) {
        // The console folds 256 and 24-bit colours into 16 itself, and worse.
        info.colors = ColorMode::Ansi16;
    } else if (ct == "truecolor" || ct == "24bit") {
        info.colors = ColorMode::Truecolor;
    } else if (terminfo != nullptr && terminfo->found) {
        const int n = terminfo->colors;
        info.colors = terminfo->direct_colour ? ColorMode::Truecolor
                      : n >= 256              ? ColorMode::Palette256
                      : n >= 8                ? ColorMode::Ansi16
                                              : ColorMode::None;
    } else if (t.find("256color") != std::string_view::npos) {
        info.colors = ColorMode::Palette256;
    } else {
        info.colors = ColorMode::Ansi16;
    }
    return info;
}

LocaleKind locale_kind() {
    if (!locale_codeset().empty()) return LocaleKind::Other;
    // Asked of the locale the environment names, and the program's own left as it was.
    const char* current = setlocale(LC_CTYPE, nullptr);
    const std::string saved = current != nullptr ? current : "C";
    const char* name = setlocale(LC_CTYPE, "");
    const bool plain =
        name == nullptr || std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0;
    setlocale(LC_CTYPE, saved.c_str());
    return plain ? LocaleKind::Plain : LocaleKind::Utf8;
}

Charset choose_charset(CharsetChoice choice, LocaleKind locale, int probe_columns,
                       const TermCaps& caps) {
    switch (choice) {
        case CharsetChoice::Utf8:
            return Charset(CharsetMode::Utf8, caps);
        case CharsetChoice::Latin1:
            return Charset(CharsetMode::Latin1, caps);
        case CharsetChoice::Ascii:
            return Charset(CharsetMode::Ascii, caps);
        case CharsetChoice::Auto:
            break;
    }
    if (locale == LocaleKind::Other) return Charset(locale_codeset(), caps);
    if (locale == LocaleKind::Plain && probe_columns == 2)
        return Charset(CharsetMode::Latin1, caps);
    return Charset(CharsetMode::Utf8, caps);
}

TerminalPlan plan_terminal(const Options& options, const char* term, const char* colorterm,
                           const TermFeatures& terminfo, LocaleKind locale, const TermCaps& caps) {
    TerminalPlan plan;
    plan.terminal = detect_terminal(options.colors, term, colorterm, &terminfo);
    plan.mono = plan.terminal.colors == ColorMode::None;
    plan.mouse = terminfo.mouse;
    plan.alternate_screen = terminfo.alternate_screen;
    // Only a terminal that may have colours is asked whether it has all of them.
    plan.ask_direct_colour =
        options.colors == ColorMode::Auto && plan.terminal.colors != ColorMode::Truecolor &&
        plan.terminal.colors != ColorMode::None && !plan.terminal.linux_console;
    plan.probe_charset = options.charset == CharsetChoice::Auto && locale == LocaleKind::Plain;
    plan.terminal.charset = choose_charset(options.charset, locale, 0, caps);
    return plan;
}

}  // namespace pc::term
