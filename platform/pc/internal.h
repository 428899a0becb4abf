// Between the parts of the machine: how machine_reset reaches each part. Private to
// platform/pc: DOS, the hosts and the library use pc.h.
#pragma once

#include "platform/pc/host.h"
#include "platform/pc/pc.h"

namespace pc::internal {

// Each part sets itself up from the configuration (called by machine_reset in this order).
void video_reset(const Config& config);
void keyboard_reset(const Config& config);
void mouse_reset(const Config& config);
void speaker_reset(const Config& config);
// The timer's midnight flag counts from the day of the host's clock at reset.
void timer_reset(const Config& config);

// How the input-side services reach the host: the speaker publishes first, then the host is
// asked.
void pump(Poll poll);

}  // namespace pc::internal
