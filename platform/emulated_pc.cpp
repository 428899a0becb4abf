// The root of the emulated PC: the machine, DOS on it and the printer, set up and closed
// together here, above both, so that the machine never calls into DOS.
#include "platform/dos/dos.h"
#include "platform/pc/pc.h"

namespace pc {

void reset(const Config& config, Host& host) {
    machine_reset(config, host);
    dos_reset(pc::config());
    printer_reset(pc::config());
}

void shutdown() {
    if (!machine_running()) return;
    machine_silence();
    dos_shutdown();
    printer_shutdown();
    machine_detach();
}

}  // namespace pc
