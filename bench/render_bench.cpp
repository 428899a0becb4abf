// Bytes sent and time taken by the terminal renderer for three typical changes of the
// installer's screen: the first full screen, opening a pull-down with its shadow, moving the
// pull-down's highlight bar one row. Run by hand:
//   build/render_bench --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>

#include <string_view>

#include "platform/pc/cp437.h"
#include "platform/terminal/terminal_render.h"

namespace {

using pc::ColorMode;
using pc::term::Frame;
using pc::term::Renderer;
using pc::term::TerminalInfo;

constexpr int kX = 1, kY = 1, kW = 31, kH = 9;  // the pull-down under the first title

void text(Frame& f, int row, int col, std::string_view cp437, uint8_t attr,
          uint8_t hotkey_attr = 0) {
    // '#' marks the hotkey letter that follows.
    bool hot = false;
    for (const char c : cp437) {
        if (c == '#') {
            hot = true;
            continue;
        }
        f.cells[row * 80 + col++] =
            uint16_t((hot && hotkey_attr ? hotkey_attr : attr) << 8 | uint8_t(c));
        hot = false;
    }
}

// Desktop of character DBh in 01h, the menu bar in 70h with hotkeys in 71h, the status line
// in 71h; the cursor hidden.
Frame desktop() {
    Frame f;
    f.cells.fill(0x01DB);
    for (int x = 0; x < 80; ++x)
        f.cells[x] = 0x7020;
    for (int x = 0; x < 80; ++x)
        f.cells[24 * 80 + x] = 0x7120;
    text(f, 0, 1, " #Datei  #Optionen  #F1=Hilfe ", 0x70, 0x71);
    text(f, 24, 1, "F1=Hilfe  F10=Men\x81  Treiber f\x81r Ihr Anwendungsprogramm installieren",
         0x71);
    return f;
}

constexpr std::string_view kItems[kH - 2] = {
    " #Treiber kopieren           ",    " #Quelle w\x84hlen              ",
    " #Ziel w\x84hlen                ", " #Dokumentation lesen        ",
    " Dokumentation #drucken      ",    " DOS-#Shell                  ",
    " #Ende                Alt+X  ",
};

// The pull-down with its frame, items and shadow; the highlight on item `selected`.
Frame pulldown(int selected) {
    Frame f = desktop();
    for (int y = kY; y < kY + kH; ++y) {
        for (int x = kX; x < kX + kW; ++x) {
            uint8_t ch = ' ';
            const bool top = y == kY, bottom = y == kY + kH - 1;
            const bool left = x == kX, right = x == kX + kW - 1;
            if (top) ch = left ? 0xDA : right ? 0xBF : 0xC4;
            if (bottom) ch = left ? 0xC0 : right ? 0xD9 : 0xC4;
            if (!top && !bottom && (left || right)) ch = 0xB3;
            f.cells[y * 80 + x] = uint16_t(0x7000 | ch);
        }
    }
    for (int k = 0; k < kH - 2; ++k) {
        const bool hi = k == selected;
        text(f, kY + 1 + k, kX + 1, kItems[k], hi ? 0x4F : 0x70, hi ? 0x4F : 0x71);
    }
    // Shadow: the cells right of and below the box keep their character in 08h.
    auto shade = [&](int x, int y) {
        uint16_t& c = f.cells[y * 80 + x];
        c = uint16_t((c & 0xFF) | 0x0800);
    };
    for (int y = kY + 1; y <= kY + kH; ++y)
        for (int x = kX + kW; x < kX + kW + 2; ++x)
            shade(x, y);
    for (int x = kX + 2; x < kX + kW; ++x)
        shade(x, kY + kH);
    return f;
}

struct Terminal {
    const char* name;
    TerminalInfo info;
};
// Not constexpr: TerminalInfo holds the charset, which is no literal type.
const Terminal kTerminals[] = {
    {"256", {ColorMode::Palette256, false}},
    {"truecolor", {ColorMode::Truecolor, false}},
    {"16", {ColorMode::Ansi16, false}},
    {"console", {ColorMode::Ansi16, true}},
};

// arg 0: terminal; arg 1: synchronized output.
void set_label(benchmark::State& state) {
    state.SetLabel(std::string(kTerminals[state.range(0)].name) +
                   (state.range(1) ? " sync" : " no-sync"));
}

void BM_FirstScreen(benchmark::State& state) {
    Renderer r(kTerminals[state.range(0)].info, state.range(1) != 0);
    const Frame f = desktop();
    std::size_t bytes = 0;
    for (auto _ : state) {
        r.invalidate();
        const std::string out = r.render(f, 80, 25);
        bytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    // A fresh renderer sends the same as one invalidated.
    Renderer fresh(kTerminals[state.range(0)].info, state.range(1) != 0);
    if (fresh.render(f, 80, 25).size() != bytes) state.SkipWithError("fresh != invalidated");
    state.counters["bytes"] = double(bytes);
    set_label(state);
}

// Renders `from`, then times the change to `to`.
void change(benchmark::State& state, const Frame& from, const Frame& to) {
    Renderer r(kTerminals[state.range(0)].info, state.range(1) != 0);
    std::size_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        r.render(from, 80, 25);
        state.ResumeTiming();
        const std::string out = r.render(to, 80, 25);
        bytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = double(bytes);
    set_label(state);
}

void BM_OpenPulldown(benchmark::State& state) {
    change(state, desktop(), pulldown(0));
}
void BM_MoveHighlight(benchmark::State& state) {
    change(state, pulldown(0), pulldown(1));
}

// Worst case for the cost search: every cell different from the last frame.
void BM_EveryCellChanged(benchmark::State& state) {
    Frame a, b;
    for (int i = 0; i < 2000; ++i) {
        a.cells[i] = uint16_t((i * 7919u) & 0xFFFF);
        b.cells[i] = uint16_t((i * 104729u + 17) & 0xFFFF);
    }
    change(state, a, b);
}

void terminals(benchmark::internal::Benchmark* b) {
    for (int t = 0; t < 4; ++t)
        for (int sync = 0; sync < 2; ++sync)
            b->Args({t, sync});
}

BENCHMARK(BM_FirstScreen)->Apply(terminals);
BENCHMARK(BM_OpenPulldown)->Apply(terminals);
BENCHMARK(BM_MoveHighlight)->Apply(terminals);
BENCHMARK(BM_EveryCellChanged)->Args({0, 0});

}  // namespace

BENCHMARK_MAIN();
