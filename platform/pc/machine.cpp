// The machine: its configuration, its host, and the services that belong to no single device
// (equipment word). DOS and the printer are set up above it (platform/emulated_pc.cpp).
#include <stdexcept>

#include "platform/pc/host.h"
#include "platform/pc/internal.h"
#include "platform/pc/memory.h"
#include "platform/pc/pc.h"

namespace pc {

namespace {

Config g_config;
Host* g_host = nullptr;

}  // namespace

void machine_reset(const Config& config, Host& host) {
    if (&config != &g_config) g_config = config;
    g_host = &host;
    mem_set_limit(g_config.heap_limit);
    internal::video_reset(g_config);
    internal::keyboard_reset(g_config);
    internal::mouse_reset(g_config);
    internal::speaker_reset(g_config);
    internal::timer_reset(g_config);
}

bool machine_running() {
    return g_host != nullptr;
}

void machine_silence() {
    // A tone left on would go on sounding in the host after the program has gone.
    port_out(0x61, port_in(0x61) & ~0x03);
    speaker_flush();
}

void machine_detach() {
    g_host = nullptr;
}

Host& host() {
    if (g_host == nullptr) throw std::logic_error("the emulated PC has no host (pc::reset)");
    return *g_host;
}

const Config& config() {
    return g_config;
}

uint16_t bios_equipment() {
    speaker_flush();
    // Drives are counted up to the highest mapped floppy letter: B: alone makes two, of which
    // A: is a drive without a diskette, as a PC cannot have a B: without an A:.
    const int floppies = !g_config.drives[1].empty() ? 2 : !g_config.drives[0].empty() ? 1 : 0;
    uint16_t word = g_config.mono ? 0x0030 : 0x0020;  // initial video: 80x25 mono or colour
    if (floppies > 0) word |= 0x0001 | static_cast<uint16_t>((floppies - 1) << 6);
    return word;
}

namespace internal {

void pump(Poll poll) {
    speaker_flush();
    host().pump(poll);
}

}  // namespace internal

void scrolled_off(const uint16_t* cells, int rows) {
    if (g_host != nullptr && rows > 0) g_host->rows_scrolled_off(cells, rows);
}

void refresh() {
    speaker_flush();
    host().refresh();
}

}  // namespace pc
