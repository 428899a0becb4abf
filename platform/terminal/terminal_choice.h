// What the host makes of the terminal before it takes it over, from the command line, the
// environment, the locale and terminfo, and what the start-up answers change of it: the
// colours, the characters, the mouse and the alternate screen.
#pragma once

#include <cstdint>

#include "platform/terminal/options.h"
#include "platform/terminal/terminal_charset.h"
#include "platform/terminal/terminal_render.h"
#include "platform/terminal/terminal_terminfo.h"

namespace pc::term {

// The colours by precedence: --colors; COLORTERM truecolor or 24bit -> Truecolor; then the
// terminfo entry: RGB or Tc -> Truecolor, 256 colours or more -> Palette256, 8 or 16 -> Ansi16,
// fewer -> None; without an entry (or terminfo null) TERM containing 256color -> Palette256,
// otherwise Ansi16. TERM linux (or linux-*) is the Linux console, with 16 colours under Auto.
// The direct-colour question comes after COLORTERM (TerminalPlan). Null pointers count as
// unset variables.
TerminalInfo detect_terminal(ColorMode requested, const char* term, const char* colorterm,
                             const TermFeatures* terminfo = nullptr);

// The locale the environment names for LC_CTYPE: UTF-8; C or POSIX (also one that is not
// installed, which leaves the program in C); or another code set.
enum class LocaleKind : uint8_t { Utf8, Plain, Other };
LocaleKind locale_kind();

// The characters: --charset when given; under auto a UTF-8 locale gives UTF-8, another code
// set its own characters (Charset(codeset, caps)), and C or POSIX what the terminal showed of
// a two-byte character: two columns an 8-bit terminal (Latin1), else UTF-8.
Charset choose_charset(CharsetChoice choice, LocaleKind locale, int probe_columns,
                       const TermCaps& caps);

struct TerminalPlan {
    TerminalInfo terminal;  // the charset before the probe's answer
    bool mono = false;      // a terminal without colours: the monochrome display
    bool mouse = true;      // the terminal reports the mouse
    bool alternate_screen = true;
    bool ask_direct_colour = false;  // nothing above the question has decided
    bool probe_charset = false;      // the charset waits for the probe's answer
};

// NO_COLOR is apply_no_color's (options.h).
TerminalPlan plan_terminal(const Options& options, const char* term, const char* colorterm,
                           const TermFeatures& terminfo, LocaleKind locale, const TermCaps& caps);

}  // namespace pc::term
