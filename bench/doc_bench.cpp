// The documentation viewer with large documents: loading a 10 MB file of ordinary text lines
// (CR LF ends, a tab now and then, umlauts), PgDn and End in a document of 1,000,000 lines,
// each with its redraw, and a file of 200 MB in lines of 60 characters: how fast it loads
// (MB/s), the process's memory against the file's size once it is loaded (RSS/file) and the
// stall of hiding it (hide_ms). Run by hand (Release build):
//   cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DKALDO_BENCH=ON -DKALDO_TESTS=OFF
//   cmake --build build-bench -j && build-bench/doc_bench
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <unistd.h>

#include <chrono>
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
    // 200 MB of lines of 60 characters, each numbered, CR LF ends.
    {
        std::ofstream out(g_base / "GROSS.DOK", std::ios::binary);
        std::string line(62, '-');
        line[60] = '\r';
        line[61] = '\n';
        for (long i = 0; i < (200l << 20) / 62; ++i) {
            char nummer[16];
            std::snprintf(nummer, sizeof nummer, "Zeile %08ld", i);
            std::memcpy(line.data(), nummer, 14);
            out.write(line.data(), static_cast<std::streamsize>(line.size()));
        }
    }
}

// The process's resident memory in bytes.
double resident() {
    long pages = 0, rss = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &rss) != 2) rss = 0;
        std::fclose(f);
    }
    return static_cast<double>(rss) * static_cast<double>(::sysconf(_SC_PAGESIZE));
}

// The machine with the documentation window shown on top, as Infodatei lesen leaves it.
struct Viewer {
    pc::ScriptHost host;
    explicit Viewer(const char* path, std::size_t heap_limit = pc::default_heap_limit()) {
        pc::Config config;
        config.heap_limit = heap_limit;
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

// The load of 200 MB (timed), what it keeps resident, and hiding it as the menu item does.
void BM_Load200MB(benchmark::State& state) {
    Viewer v("A:\\GROSS.DOK", std::size_t{1} << 30);
    const double bytes = static_cast<double>(fs::file_size(g_base / "GROSS.DOK"));
    using Clock = std::chrono::steady_clock;
    double rss = 0, hide = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        benchmark::DoNotOptimize(DocLoad(installerState.docPath));
        const auto t1 = Clock::now();
        rss += resident();
        const auto t2 = Clock::now();
        DocHandleEvent(nullptr, nullptr);
        const auto t3 = Clock::now();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        hide += std::chrono::duration<double, std::milli>(t3 - t2).count();
    }
    const auto n = static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
    state.counters["RSS/file"] = rss / n / bytes;
    state.counters["hide_ms"] = hide / n;
}
BENCHMARK(BM_Load200MB)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    write_documents();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(g_base);
    return 0;
}
