// A fresh emulated PC on the script host for one test, with the library's layers back at
// their start state.
#pragma once

#include <cstdint>
#include <vector>

#include "dialog/dlg.h"
#include "dialog/farbpalette.h"
#include "dialog/maustempo.h"
#include "input/event.h"
#include "input/mouse.h"
#include "menu/menu.h"
#include "platform/pc/pc.h"
#include "platform/script/script_host.h"
#include "screen/palette.h"
#include "screen/video.h"
#include "system/services.h"
#include "tests/input/library_restart.h"

struct Maschine {
    pc::ScriptHost host;

    explicit Maschine(const pc::Config& config = {}, uint32_t start_tick = 8 * 65543)
        : host(start_tick) {
        pc::reset(config, host);
        library_restart();
    }
    ~Maschine() {
        i_MausZuruecksetzen();  // frees a saved driver state
        pc::shutdown();
    }
    Maschine(const Maschine&) = delete;
    Maschine& operator=(const Maschine&) = delete;
};

inline pc::Config ohneMaus() {
    pc::Config c;
    c.mouse = false;
    return c;
}

// Polls until the script is used up; gives the events that were not EVENT_NULL.
inline std::vector<Event> ereignisse() {
    std::vector<Event> out;
    try {
        for (;;) {
            Event e{};
            EvtLesen(&e);
            if (e.typ != EVENT_NULL) out.push_back(e);
        }
    } catch (const pc::ScriptEnd&) {
    }
    return out;
}

inline std::vector<uint16_t> typen(const std::vector<Event>& events) {
    std::vector<uint16_t> out;
    for (const Event& e : events)
        out.push_back(e.typ);
    return out;
}

// The 2000 cells of the displayed page, to compare a screen before and after.
inline std::vector<Cell> schirmZellen() {
    return {pc::displayed_cells(), pc::displayed_cells() + 2000};
}

// How many tones were started so far.
inline size_t toeneGestartet() {
    size_t n = 0;
    for (const pc::ToneEvent& t : pc::tone_log())
        if (t.frequency != 0) ++n;
    return n;
}
