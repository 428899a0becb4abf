// Between the parts of the emulated PC: how reset reaches each part. Not for the library.
#pragma once

#include "platform/pc/host.h"
#include "platform/pc/pc.h"

namespace pc::internal {

// Each part sets itself up from the configuration (called by reset in this order).
void video_reset(const Config& config);
void keyboard_reset(const Config& config);
void mouse_reset(const Config& config);
void speaker_reset(const Config& config);
void dos_reset(const Config& config);  // drives, start drive and directory, environment, files
void printer_reset(const Config& config);

// Called by shutdown: close what is open (files, the printer sink).
void dos_shutdown();
void printer_shutdown();

// The speaker publishes a pending change (to the tone log and the host) before a service
// that is not a port write runs, so that programming the ports counts as one change.
void speaker_flush();

// The timer's midnight flag counts from the day of the host's clock at reset.
void timer_reset(const Config& config);

// The next keystroke of the type-ahead buffer without asking the host for input (the runner
// of child programs passes keys on while the host's own wait fills the buffer); false when
// the buffer is empty.
bool key_take(uint16_t* keystroke);

// How the services reach the host: the speaker publishes first, then the host is asked.
void pump(Poll poll);
void refresh();

}  // namespace pc::internal
