// The library's layers back at their start state, as after the program's start, on a machine
// just reset.
#pragma once

#include "dialog/dlg.h"
#include "dialog/farbpalette.h"
#include "dialog/maustempo.h"
#include "input/event.h"
#include "input/mouse.h"
#include "menu/menu.h"
#include "screen/palette.h"
#include "screen/video.h"
#include "system/services.h"

inline void library_restart() {
    i_MausZuruecksetzen();
    i_EvtZuruecksetzen();
    i_VidNeustart();
    i_PaletteNeustart();
    i_MnuNeustart();
    i_SysNeustart();
    i_DlgNeustart();
    i_DlgPaletteNeustart();
    i_DlgTempoNeustart();
}
