// The terminfo entry of the terminal, read through ncurses' libtinfo. On its own in this file:
// <term.h> defines a macro for every capability name.
#include <term.h>

#include <string>

#include "platform/terminal/terminal_charset.h"
#include "platform/terminal/terminal_terminfo.h"

namespace pc::term {

namespace {

// A string capability without its padding ($<5>); empty when the entry lacks it.
std::string string_cap(const char* name) {
    const char* s = tigetstr(const_cast<char*>(name));
    if (s == nullptr || s == reinterpret_cast<const char*>(-1)) return {};
    std::string out;
    for (const char* p = s; *p != 0; ++p) {
        if (p[0] == '$' && p[1] == '<') {
            const char* end = p + 2;
            while (*end != 0 && *end != '>')
                ++end;
            if (*end == '>') {
                p = end;
                continue;
            }
        }
        out += *p;
    }
    return out;
}

// Whether the entry has a capability of that name, of any type (RGB is a flag in most entries,
// a number or a string in some).
bool has_cap(const char* name) {
    char* n = const_cast<char*>(name);
    if (tigetflag(n) > 0 || tigetnum(n) >= 0) return true;
    const char* s = tigetstr(n);
    return s != nullptr && s != reinterpret_cast<const char*>(-1);
}

}  // namespace

TerminalEntry terminfo_entry(const char* term) {
    TerminalEntry e;
    int err = 0;
    // Read once for both: each setupterm reads and parses the entry again. The descriptor is
    // only asked for the size, which is not used here.
    if (term == nullptr || *term == 0 || setupterm(term, 1, &err) != 0 || cur_term == nullptr)
        return e;
    e.features.found = true;
    e.features.colors = tigetnum(const_cast<char*>("colors"));
    e.features.direct_colour = has_cap("RGB") || has_cap("Tc");
    e.features.alternate_screen = !string_cap("smcup").empty();
    e.features.mouse = has_cap("kmous") || has_cap("XM");
    e.caps.found = true;
    e.caps.cursor_addressing = !string_cap("cup").empty();
    e.caps.acsc = string_cap("acsc");
    e.caps.smacs = string_cap("smacs");
    e.caps.rmacs = string_cap("rmacs");
    e.caps.enacs = string_cap("enacs");
    del_curterm(cur_term);
    return e;
}

TermFeatures terminfo_features(const char* term) {
    return terminfo_entry(term).features;
}

TermCaps terminfo_caps(const char* term) {
    return terminfo_entry(term).caps;
}

}  // namespace pc::term
