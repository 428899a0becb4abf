// Screenshots of the running emulated PC, for tests and tools: its displayed page, its mode and
// the mouse pointer where the driver shows it.
//   pictures::write_png(host, "/tmp/screen.png");   // in a test, to look at a screen
#pragma once

#include <string>

#include "pictures/shot.h"

namespace pc {
class ScriptHost;
}

namespace pictures {

// The screen of the machine as it is now.
Screen capture();

// The screen of the machine the host drives as a PNG with the VGA font (kVgaFontPath, or the
// file KALDO_FONT names); false and a reason on stderr when it cannot.
bool write_png(const pc::ScriptHost& host, const std::string& path);

}  // namespace pictures
