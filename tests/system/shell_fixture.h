// A script host that lets a test look at the machine when a command line runs and at every
// tick of the clock, on a fresh machine as Maschine builds it.
#pragma once

#include <cstdint>
#include <functional>

#include "dialog/dlg.h"
#include "input/event.h"
#include "input/mouse.h"
#include "menu/menu.h"
#include "platform/pc/pc.h"
#include "platform/script/script_host.h"
#include "screen/palette.h"
#include "screen/video.h"
#include "system/services.h"

class ShellHost : public pc::ScriptHost {
  public:
    using pc::ScriptHost::ScriptHost;

    // Runs while the command line runs, before its result is given.
    std::function<void()> beimBefehl;
    // Runs after the clock went on by a tick (the program waits, or a ticks step).
    std::function<void()> beimTick;

    void pump(pc::Poll poll) override {
        const uint64_t vorher = clock();
        pc::ScriptHost::pump(poll);
        if (beimTick && clock() != vorher) beimTick();
    }
    int run_command(const char* zeile) override {
        if (beimBefehl) beimBefehl();
        return pc::ScriptHost::run_command(zeile);
    }
};

struct ShellMaschine {
    ShellHost host;

    explicit ShellMaschine(const pc::Config& config = {}) {
        pc::reset(config, host);
        i_MausZuruecksetzen();
        i_EvtZuruecksetzen();
        i_VidNeustart();
        i_PaletteNeustart();
        i_MnuNeustart();
        i_SysNeustart();
        i_DlgNeustart();
    }
    ~ShellMaschine() {
        i_MausZuruecksetzen();
        pc::shutdown();
    }
    ShellMaschine(const ShellMaschine&) = delete;
    ShellMaschine& operator=(const ShellMaschine&) = delete;
};
