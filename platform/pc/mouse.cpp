// The mouse driver (int 33h) as a text-mode program sees it: a pointer in pixels on the
// 640 x 200 virtual screen (8 x 8 pixels per text cell), moved by the host.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/pc/internal.h"
#include "platform/pc/pc.h"

namespace pc {

namespace {

// Keeps one global mouse state that the host feeds and the program reads. mouse_host_update turns
// cell positions into pixels, motion and button counts; int33 picks a function by AX, works on
// that same state and answers through the registers. mouse_reset has to run first, because until
// then no driver counts as installed and neither call touches the driver state. set_range stores
// the limits ordered and on the screen, and the clamping of positions relies on that.
constexpr uint32_t kStateMagic = 0x4D535441;  // marks a buffer that function 22 filled
constexpr int kMaxX = kCols * 8 - 1;
constexpr int kMaxY = 199;

// Everything functions 22 and 23 save and restore: plain integers, so that a buffer can be
// checked before it is taken back.
struct DriverState {
    uint32_t magic;
    // Function 2 lowers it and function 1 raises it, but not above 0, so two hides need two shows.
    int16_t counter;
    uint16_t x, y;
    uint16_t min_x, max_x, min_y, max_y;
    uint16_t software;
    uint16_t screen_mask, cursor_mask, hw_start, hw_end;
    uint16_t mickey_x, mickey_y, threshold;
    // Index 0 is the left button, 1 the right; the position is that of the latest press.
    uint16_t press_count[2], press_x[2], press_y[2];
    uint16_t release_count[2], release_x[2], release_y[2];
    int32_t motion_x, motion_y;  // mickeys x 8 not yet read by function 11
    uint16_t page;
};

struct Mouse {
    bool installed = false;
    uint8_t buttons = 0;  // the hardware, not part of the driver's saved state
    // Function 0 replaces only this part, so held buttons and the call log outlive a driver reset.
    DriverState s{};
    bool log_calls = false;
    std::vector<uint16_t> calls;
};

Mouse g_mouse;

DriverState reset_state() {
    DriverState s{};
    s.magic = kStateMagic;
    // Hidden at first: one call of function 1 brings the counter to 0.
    s.counter = -1;
    s.x = 320;
    s.y = 100;
    s.min_x = 0;
    s.max_x = kMaxX;
    s.min_y = 0;
    s.max_y = kMaxY;
    s.software = 1;
    s.screen_mask = 0x77FF;
    s.cursor_mask = 0x7700;
    s.hw_start = 6;
    s.hw_end = 7;
    s.mickey_x = 8;
    s.mickey_y = 16;
    s.threshold = 64;
    return s;
}

uint16_t clamp_to(int value, uint16_t lo, uint16_t hi) {
    return static_cast<uint16_t>(std::clamp<int>(value, lo, hi));
}

void clamp_position(DriverState& s) {
    // std::clamp needs lo <= hi, so the limits must have come from set_range or reset_state.
    s.x = clamp_to(s.x, s.min_x, s.max_x);
    s.y = clamp_to(s.y, s.min_y, s.max_y);
}

// A range is ordered and kept on the virtual screen, so the pointer never leaves it.
void set_range(uint16_t a, uint16_t b, int limit, uint16_t& lo, uint16_t& hi) {
    // The registers are read as signed: FFF8h and 700 with limit 639 become -8 and 700, then the
    // range 0 to 639. Read unsigned, FFF8h would end up as the right edge.
    const int first = std::min<int>(static_cast<int16_t>(a), static_cast<int16_t>(b));
    const int last = std::max<int>(static_cast<int16_t>(a), static_cast<int16_t>(b));
    lo = clamp_to(first, 0, static_cast<uint16_t>(limit));
    hi = clamp_to(last, 0, static_cast<uint16_t>(limit));
}

void add_motion(int32_t& acc, int pixels, uint16_t ratio) {
    // The largest sum whose eighth still fits the signed 16-bit result of take_motion.
    constexpr int32_t kLimit = 32767 * 8;
    // The ratio is mickeys per 8 pixels, so pixels times ratio is already mickeys x 8: 16 pixels
    // at ratio 8 add 128, read later as 16 mickeys. The 64-bit sum cannot overflow before it is
    // clamped.
    acc = static_cast<int32_t>(std::clamp<int64_t>(int64_t{acc} + int64_t{pixels} * ratio,
                                                   -int64_t{kLimit}, int64_t{kLimit}));
}

uint16_t take_motion(int32_t& acc) {
    // Division rounds toward zero and the rest stays in the sum, so slow movement is not lost: -13
    // gives -1 and leaves -5.
    const int32_t mickeys = acc / 8;
    acc -= mickeys * 8;
    return static_cast<uint16_t>(static_cast<int16_t>(mickeys));
}

void button_info(MouseRegs& r, uint16_t count[2], uint16_t xs[2], uint16_t ys[2]) {
    DriverState& s = g_mouse.s;
    // BX carries the button number in and the count out, so it is read before it is overwritten.
    const uint16_t button = r.bx;
    r.ax = g_mouse.buttons;
    if (button > 1) {
        r.bx = 0;
        r.cx = s.x;
        r.dx = s.y;
        return;
    }
    r.bx = count[button];
    r.cx = xs[button];
    r.dx = ys[button];
    // Reading uses the count up; the position stays for the next call.
    count[button] = 0;
}

void restore(const uint8_t* buffer) {
    DriverState s;
    // Copied into a local first, so a rejected buffer leaves the driver untouched. The buffer must
    // hold sizeof(DriverState) bytes.
    std::memcpy(&s, buffer, sizeof s);
    if (s.magic != kStateMagic) return;  // not a saved state: keep the current one
    // A counter above 0 cannot arise through functions 1 and 2, so a buffer may not bring one in.
    s.counter = std::min<int16_t>(s.counter, 0);
    // The first two arguments are passed by value, so writing the results into the same fields is
    // fine. The ranges come before clamp_position, which needs them ordered.
    set_range(s.min_x, s.max_x, kMaxX, s.min_x, s.max_x);
    set_range(s.min_y, s.max_y, kMaxY, s.min_y, s.max_y);
    clamp_position(s);
    s.software = s.software != 0;
    if (s.page >= kPages) s.page = 0;
    g_mouse.s = s;
}

}  // namespace

namespace internal {

void mouse_reset(const Config& config) {
    g_mouse = Mouse{};
    g_mouse.installed = config.mouse;
    g_mouse.log_calls = host().records_logs();
    g_mouse.s = reset_state();
}

}  // namespace internal

void int33(MouseRegs& r) {
    if (g_mouse.log_calls) g_mouse.calls.push_back(r.ax);
    if (!g_mouse.installed) return;
    speaker_flush();
    DriverState& s = g_mouse.s;
    switch (r.ax) {
        case 0:
            s = reset_state();
            r.ax = 0xFFFF;
            r.bx = 2;
            break;
        case 1:
            if (s.counter < 0) ++s.counter;
            break;
        case 2:
            if (s.counter > INT16_MIN) --s.counter;
            break;
        case 3:
            internal::pump(Poll::Mouse);
            r.bx = g_mouse.buttons;
            r.cx = s.x;
            r.dx = s.y;
            break;
        case 4:
            s.x = clamp_to(static_cast<int16_t>(r.cx), s.min_x, s.max_x);
            s.y = clamp_to(static_cast<int16_t>(r.dx), s.min_y, s.max_y);
            break;
        case 5:
            internal::pump(Poll::Mouse);
            button_info(r, s.press_count, s.press_x, s.press_y);
            break;
        case 6:
            internal::pump(Poll::Mouse);
            button_info(r, s.release_count, s.release_x, s.release_y);
            break;
        case 7:
            set_range(r.cx, r.dx, kMaxX, s.min_x, s.max_x);
            clamp_position(s);
            break;
        case 8:
            set_range(r.cx, r.dx, kMaxY, s.min_y, s.max_y);
            clamp_position(s);
            break;
        case 10:
            if (r.bx == 0) {
                s.software = 1;
                s.screen_mask = r.cx;
                s.cursor_mask = r.dx;
            } else if (r.bx == 1) {
                s.software = 0;
                s.hw_start = r.cx;
                s.hw_end = r.dx;
            }
            break;
        case 11:
            r.cx = take_motion(s.motion_x);
            r.dx = take_motion(s.motion_y);
            break;
        case 15:
            s.mickey_x = r.cx;
            s.mickey_y = r.dx;
            break;
        case 19:
            s.threshold = r.dx == 0 ? 64 : r.dx;  // 0 asks for the default
            break;
        case 21:
            r.bx = sizeof(DriverState);
            break;
        case 22:
            if (r.es_dx != nullptr) std::memcpy(r.es_dx, &s, sizeof s);
            break;
        case 23:
            if (r.es_dx != nullptr) restore(r.es_dx);
            break;
        case 27:  // the sensitivity: the ratios of function 15, the threshold of 19
            r.bx = s.mickey_x;
            r.cx = s.mickey_y;
            r.dx = s.threshold;
            break;
        case 29:
            if (r.bx < kPages) s.page = r.bx;
            break;
        case 30:
            r.bx = s.page;
            break;
        default:
            break;  // functions a text program does not use
    }
}

void mouse_host_update(uint16_t col, uint16_t row, uint8_t buttons) {
    if (!g_mouse.installed) return;
    DriverState& s = g_mouse.s;
    const int x = col * 8, y = row * 8;
    // Motion is measured from the old position, so it comes before s.x and s.y change, and it uses
    // the unclamped target: from x 320 to column 50 is 80 pixels.
    add_motion(s.motion_x, x - s.x, s.mickey_x);
    add_motion(s.motion_y, y - s.y, s.mickey_y);
    s.x = clamp_to(x, s.min_x, s.max_x);
    s.y = clamp_to(y, s.min_y, s.max_y);
    buttons &= 0x03;
    for (int b = 0; b < 2; ++b) {
        // Only changes count: a button held over several updates is one press.
        const bool was = g_mouse.buttons & (1 << b);
        const bool is = buttons & (1 << b);
        if (is && !was) {
            if (s.press_count[b] < 0xFFFF) ++s.press_count[b];
            s.press_x[b] = s.x;
            s.press_y[b] = s.y;
        } else if (was && !is) {
            if (s.release_count[b] < 0xFFFF) ++s.release_count[b];
            s.release_x[b] = s.x;
            s.release_y[b] = s.y;
        }
    }
    // Stored last, since the loop compares with the previous buttons.
    g_mouse.buttons = buttons;
}

MouseView mouse_view() {
    const DriverState& s = g_mouse.s;
    return MouseView{g_mouse.installed,
                     s.counter,
                     s.x,
                     s.y,
                     g_mouse.buttons,
                     s.software != 0,
                     s.screen_mask,
                     s.cursor_mask,
                     s.hw_start,
                     s.hw_end,
                     s.mickey_x,
                     s.mickey_y,
                     s.threshold,
                     static_cast<uint8_t>(s.page)};
}

// Refers to the live log: later int33 calls append to it and mouse_reset empties it.
const std::vector<uint16_t>& mouse_call_log() {
    return g_mouse.calls;
}

void mouse_clear_call_log() {
    g_mouse.calls.clear();
}

}  // namespace pc
