// The fatal-error reporter: a broken invariant of the window manager or the menu system ends
// the program here, with a report in a red window or, when no window can be shown, as text on
// a cleared screen, and exit code 1. Its entry and error numbers are declared at the bottom
// of the library (input/laufzeitfehler.h), which the window and menu layers include.
#pragma once

#include "input/laufzeitfehler.h"
