// The PC speaker: the gate at port 61h and channel 2 of the interval timer (43h, 42h).
// Port writes only change the hardware state; the tone is published on the next other
// service, so that a program's whole port sequence counts as one change.
#include <vector>

#include "platform/pc/host.h"
#include "platform/pc/internal.h"
#include "platform/pc/pc.h"

namespace pc {

namespace {

constexpr uint32_t kTimerClock = 1193180;

struct Speaker {
    uint8_t gate = 0;        // port 61h
    uint8_t access = 3;      // channel 2: 1 low byte, 2 high byte, 3 low then high
    bool high_next = false;  // low/high access: the next write is the high byte
    bool read_high = false;
    uint8_t low = 0;         // low byte waiting for its high byte
    uint32_t count = 65536;  // channel 2 reload value
    uint32_t published = 0;
    bool log_tones = false;
    std::vector<ToneEvent> log;
};

Speaker g_speaker;

uint32_t current_frequency() {
    if ((g_speaker.gate & 0x03) != 0x03) return 0;
    return kTimerClock / g_speaker.count;
}

void load_count(uint32_t value) {
    g_speaker.count = value == 0 ? 65536 : value;
}

void timer_command(uint8_t value) {
    if ((value >> 6) != 2) return;  // channels 0 and 1 and read-back do not reach the speaker
    const uint8_t access = (value >> 4) & 0x03;
    if (access == 0) return;  // counter latch: the count does not change
    g_speaker.access = access;
    g_speaker.high_next = false;
    g_speaker.read_high = false;
}

void timer_write(uint8_t value) {
    switch (g_speaker.access) {
        case 1:
            load_count(value);
            break;
        case 2:
            load_count(uint32_t{value} << 8);
            break;
        default:
            if (!g_speaker.high_next) {
                g_speaker.low = value;
                g_speaker.high_next = true;
            } else {
                load_count(g_speaker.low | uint32_t{value} << 8);
                g_speaker.high_next = false;
            }
            break;
    }
}

uint8_t timer_read() {
    const uint16_t count = static_cast<uint16_t>(g_speaker.count & 0xFFFF);
    switch (g_speaker.access) {
        case 1:
            return count & 0xFF;
        case 2:
            return count >> 8;
        default: {
            const bool high = g_speaker.read_high;
            g_speaker.read_high = !high;
            return high ? count >> 8 : count & 0xFF;
        }
    }
}

}  // namespace

namespace internal {

void speaker_reset(const Config&) {
    g_speaker = Speaker{};
    g_speaker.log_tones = host().records_logs();
}

}  // namespace internal

void speaker_flush() {
    const uint32_t frequency = current_frequency();
    if (frequency == g_speaker.published) return;
    g_speaker.published = frequency;
    Host& h = host();
    if (g_speaker.log_tones) {
        g_speaker.log.push_back({static_cast<uint32_t>(h.clock() % kTicksPerDay), frequency});
    }
    h.speaker(frequency);
}

void port_out(uint16_t port, uint8_t value) {
    switch (port) {
        case 0x61:
            g_speaker.gate = value;
            break;
        case 0x43:
            timer_command(value);
            break;
        case 0x42:
            timer_write(value);
            break;
        default:
            break;
    }
}

uint8_t port_in(uint16_t port) {
    switch (port) {
        case 0x61:
            return g_speaker.gate;
        case 0x42:
            return timer_read();
        default:
            return 0xFF;  // nothing answers: the bus floats high
    }
}

const std::vector<ToneEvent>& tone_log() {
    speaker_flush();
    return g_speaker.log;
}

void tone_log_clear() {
    g_speaker.log.clear();
}

uint32_t speaker_frequency() {
    speaker_flush();
    return g_speaker.published;
}

}  // namespace pc
