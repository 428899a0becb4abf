// "Treiber kopieren": completes the four choices, shows the driver's documentation for the
// decision, and runs the driver archive of the source directory with the target directory.
#pragma once

#include <cstdint>

// item: the menu item (102), which owns the documentation while the decision is pending.
void CopyDriver(uint16_t item);
