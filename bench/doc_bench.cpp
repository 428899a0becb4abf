// The documentation viewer with large documents: loading a 10 MB file of ordinary text lines
// (CR LF ends, a tab now and then, umlauts), and PgDn and End in a document of 1,000,000
// lines, each with its redraw. Run by hand (Release build):
//   cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DKALDO_BENCH=ON -DKALDO_TESTS=OFF
//   cmake --build build-bench -j && build-bench/doc_bench
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/doc.h"
#include "app/installer.h"
#include "dialog/dlg.h"
#include "input/event.h"
#include "input/mouse.h"
#include "menu/menu.h"
#include "platform/pc/pc.h"
#include "platform/script/script_host.h"
#include "screen/palette.h"
#include "screen/video.h"
#include "screen/winaktiv.h"
#include "system/services.h"

namespace {

namespace fs = std::filesystem;

fs::path g_base;  // drive A: of the benchmarks

void write_documents() {
    char tmpl[] = "/tmp/kaldo-doc-bench.XXXXXX";
    g_base = ::mkdtemp(tmpl);
    // About 10 MB of text lines of 20 to 78 characters.
    {
        std::ofstream out(g_base / "ZEHN.DOK", std::ios::binary);
        std::size_t written = 0;
        for (long i = 0; written < (10u << 20); ++i) {
            std::string line = "Zeile " + std::to_string(i) + ":";
            if (i % 7 == 0) line += "\t";
            line +=
                "Gr\x81\xE1"
                "e aus der Dokumentation des Treibers,";
            line.resize(20 + static_cast<std::size_t>(i * 37 % 59), '.');
            line += "\r\n";
            out << line;
            written += line.size();
        }
    }
    {
        std::ofstream out(g_base / "MILLION.DOK", std::ios::binary);
        for (long i = 1; i <= 1000000; ++i)
            out << "Zeile " << i << "\r\n";
    }
}

// The machine with the documentation window shown on top, as Infodatei lesen leaves it.
struct Viewer {
    pc::ScriptHost host;
    explicit Viewer(const char* path) {
        pc::Config config;
        config.drives[0] = g_base.string();
        config.start = "A:\\";
        i_WinNeustart();
        pc::reset(config, host);
        i_MausZuruecksetzen();
        i_VidNeustart();
        i_PaletteNeustart();
        i_MnuNeustart();
        i_DlgNeustart();
        CreateInfoWindow();
        WinAktivieren(installerState.infoWindow);
        std::strcpy(installerState.docPath, path);
    }
    ~Viewer() {
        DocHandleEvent(nullptr, nullptr);
        i_WinNeustart();
        pc::shutdown();
    }
    static void key(uint16_t code) {
        Event e{};
        e.typ = EVENT_TASTE;
        e.taste = code;
        DocHandleEvent(installerState.docPath, &e);
    }
};

void BM_Load10MB(benchmark::State& state) {
    Viewer v("A:\\ZEHN.DOK");
    const auto bytes = static_cast<int64_t>(fs::file_size(g_base / "ZEHN.DOK"));
    for (auto _ : state) {
        benchmark::DoNotOptimize(DocLoad(installerState.docPath));
        state.PauseTiming();
        DocRelease();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_Load10MB)->Unit(benchmark::kMillisecond);

// The load with its release, as hiding and showing the document again costs it.
void BM_LoadAndRelease10MB(benchmark::State& state) {
    Viewer v("A:\\ZEHN.DOK");
    const auto bytes = static_cast<int64_t>(fs::file_size(g_base / "ZEHN.DOK"));
    for (auto _ : state) {
        benchmark::DoNotOptimize(DocLoad(installerState.docPath));
        DocRelease();
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_LoadAndRelease10MB)->Unit(benchmark::kMillisecond);

// PgDn from the top on: 50,000 of them reach the end, then Home (not timed) starts again.
void BM_PgDnMillionLines(benchmark::State& state) {
    Viewer v("A:\\MILLION.DOK");
    DocHandleEvent(installerState.docPath, nullptr);
    long steps = 0;
    for (auto _ : state) {
        Viewer::key(337);
        if (++steps == 49990) {
            state.PauseTiming();
            Viewer::key(327);
            steps = 0;
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_PgDnMillionLines)->Unit(benchmark::kMicrosecond);

// End from the first page; Home (not timed) goes back.
void BM_EndMillionLines(benchmark::State& state) {
    Viewer v("A:\\MILLION.DOK");
    DocHandleEvent(installerState.docPath, nullptr);
    for (auto _ : state) {
        Viewer::key(335);
        state.PauseTiming();
        Viewer::key(327);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_EndMillionLines)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    write_documents();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(g_base);
    return 0;
}
