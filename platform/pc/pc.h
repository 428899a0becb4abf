// The emulated PC: the machine the library stands on. Video memory and the BIOS services
// (int 10h, 16h, 1Ah, 11h, 17h), the mouse driver (int 33h) and the speaker ports; DOS on top
// of it is platform/dos. One machine for the run, driven by a host (terminal or script)
// through platform/pc/host.h. This room uses nothing but the C++ and POSIX libraries: no
// other room, no host, no library folder.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pc {

class Host;

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "video memory is addressed as cells and as bytes, as on a PC");

// ---------------------------------------------------------------------------------------------
// Configuration and life cycle

constexpr int kDriveCount = 26;

// The heap's default limit: a quarter of the physical memory, at most 256 MB. Far more than any
// document or list the library needs (close to a million lines of 255 characters, four million
// empty ones), and never more than a small share of a small machine.
std::size_t default_heap_limit();

struct Config {
    bool mono = false;  // start in BIOS mode 7 instead of mode 3
    bool mouse = true;  // a mouse driver is installed
    // Host folder behind each drive letter (index 0 = A:); empty = not mapped.
    std::array<std::string, kDriveCount> drives{};
    // Image drives the user made writable (",rw"): written through a staging folder and
    // committed into the image as a whole after each program (platform/dos/dos_image_write.h).
    std::array<bool, kDriveCount> writable{};
    // Start drive and directory (DOS form "C:\PATH"); empty = derived from the working directory.
    std::string start;
    // Printer sink for LPT1: a command line (split into words, run without a shell, the text on
    // its standard input) or a file appended to. Neither: not ready.
    std::string printer_command;
    std::string printer_file;
    bool printer_raw = false;  // send code page 437 bytes unconverted
    // Bytes available for the program's environment block (DOS default 256).
    std::size_t environment_size = 256;
    // Initial environment (NAME=VALUE); COMSPEC and PROMPT are added when missing.
    std::vector<std::string> environment;
    // Bytes the library may allocate (platform/pc/memory.h); past it an allocation fails.
    std::size_t heap_limit = default_heap_limit();
    // The record of installations (platform/dos/dos_install.h); empty: none is kept.
    std::string record_file;
};

// Builds the emulated PC afresh: video memory blank (07h), mode 3 or 7, empty keyboard buffer,
// mouse driver reset state, speaker off, drives from the map, start drive and directory.
// The host must outlive the machine (until the next reset or shutdown()). The whole PC, its
// DOS and printer with it, is put together above the machine and DOS (platform/emulated_pc.cpp);
// the machine's own share is machine_reset.
void reset(const Config& config, Host& host);
// The speaker off; open files and the printer sink closed; the host forgotten.
void shutdown();
Host& host();
const Config& config();

// The machine alone, for the root that builds the PC: its devices from the configuration.
void machine_reset(const Config& config, Host& host);
bool machine_running();  // reset and not shut down since
void machine_silence();  // the speaker off, published to the host
void machine_detach();   // the host forgotten

// ---------------------------------------------------------------------------------------------
// For DOS on the machine

// The speaker publishes a pending change (to the tone log and the host) before a service
// that is not a port write runs, so that programming the ports counts as one change.
void speaker_flush();
// Presents the screen when the program has drawn for about 10 ms without waiting
// (Host::refresh), so that long work shows as it goes, as video memory does on a PC.
void refresh();
// Rows of the displayed page about to scroll off its top (Host::rows_scrolled_off); nothing
// while no host is there.
void scrolled_off(const uint16_t* cells, int rows);
// The next keystroke of the type-ahead buffer without asking the host for input (the runner
// of child programs passes keys on while the host's own wait fills the buffer); false when
// the buffer is empty.
bool key_take(uint16_t* keystroke);

// ---------------------------------------------------------------------------------------------
// Video (int 10h and video memory)

constexpr uint16_t kSegColour = 0xB800;
constexpr uint16_t kSegMono = 0xB000;
constexpr int kPages = 8;
constexpr int kPageBytes = 4096;
constexpr int kPageCells = kPageBytes / 2;
constexpr int kCols = 80;
constexpr int kRows = 25;

// The 8 pages of a segment as cells (low byte character, high byte attribute); page n starts
// at cell n * 2048 (byte offset n * 4096). Writes are plain memory writes. Any other segment
// value gives nullptr.
uint16_t* video_memory(uint16_t segment);

void bios_set_mode(uint8_t mode);                                  // 00h; bit 7 set: keep memory
void bios_set_cursor_shape(uint8_t start, uint8_t end);            // 01h; start bit 5: invisible
void bios_set_cursor_pos(uint8_t page, uint8_t row, uint8_t col);  // 02h
void bios_get_cursor(uint8_t page, uint8_t* row, uint8_t* col, uint8_t* start,
                     uint8_t* end);        // 03h
void bios_set_display_page(uint8_t page);  // 05h
// 06h/07h on the displayed page; lines 0 clears the window. Coordinates are clipped.
void bios_scroll_up(uint8_t lines, uint8_t attr, uint8_t top, uint8_t left, uint8_t bottom,
                    uint8_t right);
void bios_scroll_down(uint8_t lines, uint8_t attr, uint8_t top, uint8_t left, uint8_t bottom,
                      uint8_t right);
void bios_teletype(uint8_t ch);  // 0Eh on the displayed page: BEL, BS, LF, CR, wrap, scroll
uint8_t bios_get_mode(uint8_t* columns = nullptr, uint8_t* page = nullptr);  // 0Fh

// State for hosts and tests.
uint8_t video_mode();
uint8_t display_page();
uint16_t display_segment();         // B000h in mode 7, else B800h
const uint16_t* displayed_cells();  // 2000 cells of the displayed page
struct Cursor {
    uint8_t row, col, start, end;
};
Cursor cursor(uint8_t page);
bool cursor_visible();  // shape start without bit 5 (and start <= end or wrapping shape)

// The focus: the cell a user's attention is on (the highlighted item), named by the program
// beside the BIOS cursor. It draws nothing; a host puts the terminal's hidden cursor there, for
// screen readers and braille displays, while the BIOS cursor is off. A mode set clears it.
struct FocusCell {
    uint8_t row, col;
    bool operator==(const FocusCell&) const = default;
};
void set_focus(uint8_t row, uint8_t col);  // off the screen: no focus
void clear_focus();
std::optional<FocusCell> focus();

// ---------------------------------------------------------------------------------------------
// Keyboard (int 16h)

constexpr int kKeyBufferSize = 16;

uint16_t bios_key_read();           // 00h: waits for a keystroke; scan << 8 | character
bool bios_key_peek(uint16_t* key);  // 01h: a keystroke is waiting (left in the buffer)
uint8_t bios_shift_state();         // 02h

// Host side.
bool key_push(uint16_t keystroke);  // false when the type-ahead buffer is full
void key_set_shift(uint8_t shift);
int key_waiting_count();

// Shift byte bits.
constexpr uint8_t kShiftRight = 0x01, kShiftLeft = 0x02, kShiftCtrl = 0x04, kShiftAlt = 0x08,
                  kShiftScroll = 0x10, kShiftNum = 0x20, kShiftCaps = 0x40, kShiftInsert = 0x80;

// ---------------------------------------------------------------------------------------------
// Timer (int 1Ah), equipment (int 11h), printer (int 17h)

constexpr uint32_t kTicksPerDay = 1573040;  // 1800B0h
constexpr double kTicksPerSecond = 18.20648267;

// 00h: ticks since midnight; the result is the midnight flag (non-zero when midnight passed
// since the last read), cleared by the read.
uint8_t bios_get_ticks(uint32_t* ticks);
uint16_t bios_equipment();

// What the program waits on the clock for while no input may come. The program polls without
// pause, so the host cannot tell: each waiter names the tick it waits for, and a host that
// sleeps until input wakes when the clock reaches the earliest one. Nothing named: no wake-up.
enum class Waker : uint8_t {
    Button,  // a mouse button held: a held arrow repeats by the clock
    Wait,    // a tick wait (a tone's length, a picture kept for a while)
};
void wake_at(Waker who, uint32_t tick);  // the next time the ticks since midnight are tick
void wake_next_tick(Waker who);
void wake_clear(Waker who);
// The earliest tick asked for, counted as the host's clock counts (Host::clock).
std::optional<uint64_t> next_wake();

// ---------------------------------------------------------------------------------------------
// Mouse driver (int 33h)

struct MouseRegs {
    uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
    uint8_t* es_dx = nullptr;  // buffer of functions 22 and 23
};
// Functions 0-30 of the published interface (those a text-mode program uses). Without a driver
// (Config::mouse false) the call changes nothing, so reset leaves AX 0.
void int33(MouseRegs& regs);

// Host side: pointer position in cells, buttons bit 0 left, bit 1 right.
void mouse_host_update(uint16_t col, uint16_t row, uint8_t buttons);

struct MouseView {
    bool installed;
    int counter;    // 0 = pointer shown, below 0 hidden
    uint16_t x, y;  // pixels
    uint8_t buttons;
    bool software_cursor;  // text pointer by masks (else hardware cursor lines)
    uint16_t screen_mask, cursor_mask;
    uint16_t hw_start, hw_end;
    uint16_t mickey_x, mickey_y;  // mickeys per 8 pixels
    uint16_t threshold;
    uint8_t page;
};
MouseView mouse_view();
// Driver calls so far (function numbers in AX), for tests: kept only for a host that records
// logs (Host::records_logs), else always empty.
const std::vector<uint16_t>& mouse_call_log();
void mouse_clear_call_log();

// ---------------------------------------------------------------------------------------------
// Speaker (ports 61h, 43h, 42h)

void port_out(uint16_t port, uint8_t value);
uint8_t port_in(uint16_t port);

struct ToneEvent {
    uint32_t tick;       // BIOS ticks since midnight when it happened
    uint32_t frequency;  // Hz, 0 = off
};
// Speaker changes, published once the program has finished programming the ports; kept only
// for a host that records logs, else always empty.
const std::vector<ToneEvent>& tone_log();
void tone_log_clear();
uint32_t speaker_frequency();  // current, 0 = off

}  // namespace pc
