// Helpers for tests that drive the menus through MnuEingabe on the script host: the input
// state back at program start, the installer's bar on a desktop, and what the screen shows
// highlighted.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/menus.h"
#include "input/event.h"
#include "input/mouse.h"
#include "input/pc_fixture.h"
#include "menu/menu.h"
#include "platform/script/script_host.h"
#include "screen/palette.h"
#include "screen/video.h"

// The menu input state survives between runs of menu mode, so each test starts it afresh.
inline void eingabeNeustart() {
    altAllein = 0;
    mnuErster = 0;
    mnuZiel = nullptr;
    mnuAktuell = nullptr;
    altIgnorieren = 0;
    for (uint16_t& c : gesicherterCursor)
        c = 0;
}

inline const Palette& blau() {
    return paletteTabelle[PAL_BLAU];
}

// A machine with the installer's bar 0 active over the desktop pattern.
struct MenuSitzung {
    Maschine pc;
    explicit MenuSitzung(const pc::Config& config = {}) : pc(config) {
        eingabeNeustart();
        VidFuelleBild(219, 0x01);
        SetUpMenus();
        // As the installer does: the driver found, the pointer shown at the top left.
        MausInit();
        MausSetzen(0, 0);
        MausZeigen();
    }
    ~MenuSitzung() { eingabeNeustart(); }
};

// Calls MnuEingabe until the script is used up; gives the events it returned other than
// EVENT_NULL.
inline std::vector<Event> eingaben() {
    std::vector<Event> out;
    try {
        for (;;) {
            Event e{};
            MnuEingabe(&e);
            if (e.typ != EVENT_NULL) out.push_back(e);
        }
    } catch (const pc::ScriptEnd&) {
    }
    return out;
}

// Calls MnuEingabe until a call has run menu mode; gives the event that call returned.
inline Event menueLauf() {
    Event e{};
    do {
        MnuEingabe(&e);
    } while (mnuErster == 1);
    return e;
}

inline std::vector<uint16_t> wahlen(const std::vector<Event>& events) {
    std::vector<uint16_t> out;
    for (const Event& e : events) {
        if (e.typ == EVENT_WAHL) out.push_back(e.wahl);
    }
    return out;
}

// The characters of the cells in [x0, x1) of row y with this attribute, blanks trimmed.
inline std::string zellenMitAttr(const pc::ScriptHost& host, int y, uint8_t attr, int x0 = 0,
                                 int x1 = 80) {
    int von = -1, bis = -1;
    for (int x = x0; x < x1; ++x) {
        if (host.attr(x, y) != attr) continue;
        if (von < 0) von = x;
        bis = x + 1;
    }
    if (von < 0) return "";
    std::string s = host.row(y, von, bis - von);
    const auto a = s.find_first_not_of(' ');
    const auto b = s.find_last_not_of(' ');
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

// The highlighted title on the bar, or "".
inline std::string hellerTitel(const pc::ScriptHost& host) {
    return zellenMitAttr(host, 0, static_cast<uint8_t>(blau().menuBarSelected));
}

// The text of the row under the highlight bar of the open pull-down, or "".
inline std::string hellerEintrag(const pc::ScriptHost& host) {
    for (int y = 2; y < 24; ++y) {
        const std::string s = zellenMitAttr(host, y, static_cast<uint8_t>(blau().menuSelected));
        if (!s.empty()) return s;
    }
    return "";
}

// The title of the open pull-down, or "".
inline std::string offenesMenue() {
    if (!(mnuStatus & MF_FENSTER) || mnuAktuell == nullptr) return "";
    std::string t;
    for (const char* p = mnuAktuell->definition[0].text; *p; ++p) {
        if (*p != '#') t += *p;
    }
    return t;
}
