// Tones through timer channel 2 and the speaker gate, waits on the BIOS tick count.
#include "input/sound.h"

#include "input/event.h"
#include "platform/pc/pc.h"

uint16_t warnFrequenz = 200;
uint16_t warnDauer = 2;
uint16_t warnAktiv = 1;

namespace {

constexpr uint16_t kPortGate = 0x61;
constexpr uint16_t kPortModus = 0x43;
constexpr uint16_t kPortKanal2 = 0x42;
constexpr uint8_t kGateBits = 0x03;
constexpr uint8_t kKanal2Rechteck = 0xB6;  // channel 2, low then high byte, mode 3, binary
constexpr uint32_t kTimerTakt = 1193180;
constexpr uint32_t kTicksProTag = 1573040;
constexpr double kTicksProSekunde = 18.20648267;

}  // namespace

void SndTon(uint16_t frequenz) {
    const uint8_t gate = pc::port_in(kPortGate);
    if (frequenz == 0) {
        pc::port_out(kPortGate, static_cast<uint8_t>(gate & ~kGateBits));
        return;
    }
    pc::port_out(kPortGate, static_cast<uint8_t>(gate | kGateBits));
    pc::port_out(kPortModus, kKanal2Rechteck);
    const uint32_t teiler = kTimerTakt / frequenz;  // only the low 16 bits reach the timer
    pc::port_out(kPortKanal2, static_cast<uint8_t>(teiler & 0xFF));
    pc::port_out(kPortKanal2, static_cast<uint8_t>((teiler >> 8) & 0xFF));
}

void SndWarten(uint16_t einheit, uint16_t anzahl) {
    if (anzahl == 0) return;
    const uint32_t ticks =
        einheit ? anzahl : static_cast<uint32_t>(static_cast<double>(anzahl) * kTicksProSekunde);
    uint32_t jetzt = 0;
    SysTicks(&jetzt);
    uint32_t ende = jetzt + ticks;
    const bool ueberMitternacht = ende >= kTicksProTag;
    if (ueberMitternacht) ende -= kTicksProTag;
    // The host sleeps until the end rather than until input.
    pc::wake_at(pc::Waker::Wait, ende);
    if (ueberMitternacht) {
        while (!SysTicks(&jetzt)) {
        }
    }
    // A wrap seen here means the count passed the end without our poll seeing it (the process
    // was stopped over the boundary): waiting for the count again would take a day.
    while (!SysTicks(&jetzt) && jetzt < ende) {
    }
    pc::wake_clear(pc::Waker::Wait);
}

void Warnton() {
    SndTon(warnFrequenz);
    SndWarten(1, warnDauer);
    SndTon(0);
}

void WarntonWennAktiv() {
    if (warnAktiv) Warnton();
}
