// DOS find first/next over a large host folder: the first listing after the machine starts,
// with no folder cached, as the directory browser meets it. A tenth of the entries are folders;
// the names mix valid 8.3 names, lower case, long names with blanks and umlauts that need
// aliases of one stem; a second folder has many stems whose aliases meet. Run by hand (Release
// build):
//   build-bench/dos_find_bench --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

#include "platform/dos/dos.h"
#include "platform/pc/pc.h"
#include "platform/script/script_host.h"

namespace {

namespace fs = std::filesystem;

fs::path g_base;  // holds one drive folder per size

// What a folder holds: the mixture above, or files only whose aliases share their first
// characters: 200 to each of many stems ("abcdaa 1.txt" to "abcdaa 200.txt", "abcdab 1.txt"
// and so on), so that from the tenth alias on the stems' numbers meet in one space
// (ABCDA~10.TXT, ABCD~100.TXT).
enum Kind { kMixed, kSharedStems };

// The host name of entry i.
std::string entry_name(Kind kind, long i) {
    char name[64];
    if (kind == kSharedStems) {
        const long stem = i / 200;
        std::snprintf(name, sizeof name, "abcd%c%c %ld.txt", static_cast<char>('a' + stem / 26),
                      static_cast<char>('a' + stem % 26), i % 200 + 1);
        return name;
    }
    const long k = i / 10;
    if (i % 10 == 0) {
        switch (k % 3) {
            case 0:
                std::snprintf(name, sizeof name, "D%06ld", k);
                break;
            case 1:
                std::snprintf(name, sizeof name, "Folder number %ld", k);
                break;
            default:
                std::snprintf(name, sizeof name, "drv%05ld", k);
                break;
        }
        return name;
    }
    switch (i % 4) {
        case 0:
            std::snprintf(name, sizeof name, "F%06ld.DOK", i);
            break;
        case 1:
            std::snprintf(name, sizeof name, "doc%05ld.txt", i);
            break;
        case 2:
            std::snprintf(name, sizeof name, "Long document %ld.txt", i);
            break;
        default:
            std::snprintf(name, sizeof name,
                          "Gr\xC3\xBC\xC3\x9F"
                          "e %ld.dat",
                          i);
            break;
    }
    return name;
}

// The drive folder of a kind and size, made on first use: its folder BIG holds the entries.
std::string drive_folder(Kind kind, long entries) {
    const fs::path drive = g_base / (std::to_string(kind) + "-" + std::to_string(entries));
    const fs::path big = drive / "big";
    if (fs::exists(big)) return drive.string();
    fs::create_directories(big);
    for (long i = 0; i < entries; ++i) {
        const std::string path = (big / entry_name(kind, i)).string();
        if (kind == kMixed && i % 10 == 0) {
            ::mkdir(path.c_str(), 0755);
        } else {
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            if (fd >= 0) {
                if (::write(fd, "x", 1) != 1) std::perror(path.c_str());
                ::close(fd);
            }
        }
    }
    return drive.string();
}

// All entries through find first and find next.
void find_all_entries(benchmark::State& state, Kind kind) {
    const long entries = state.range(0);
    pc::Config config;
    config.drives[2] = drive_folder(kind, entries);
    config.start = "C:\\";
    pc::ScriptHost host;
    std::size_t found = 0;
    std::set<std::string> names;
    for (auto _ : state) {
        state.PauseTiming();
        pc::reset(config, host);  // a fresh machine: no folder cached
        state.ResumeTiming();
        found = 0;
        pc::DosFind f;
        for (uint16_t e = pc::dos_find_first("C:\\BIG\\*.*", pc::kAttrDirectory, &f);
             e == pc::kDosOk; e = pc::dos_find_next(&f)) {
            ++found;
            benchmark::DoNotOptimize(f.name);
        }
    }
    // Every entry once, under a name of its own ("." and ".." besides).
    pc::reset(config, host);
    pc::DosFind f;
    for (uint16_t e = pc::dos_find_first("C:\\BIG\\*.*", pc::kAttrDirectory, &f); e == pc::kDosOk;
         e = pc::dos_find_next(&f))
        names.insert(f.name);
    pc::shutdown();
    if (found != static_cast<std::size_t>(entries) + 2 || names.size() != found)
        state.SkipWithError("the listing lost or repeated entries");
    state.counters["entries"] = double(found);
    state.counters["per_entry"] = benchmark::Counter(
        double(found), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetComplexityN(entries);
}

void BM_FindAllEntries(benchmark::State& state) {
    find_all_entries(state, kMixed);
}
void BM_FindAllSharedStems(benchmark::State& state) {
    find_all_entries(state, kSharedStems);
}

// Find first alone: the folder's listing and one entry, the share of the whole that does not
// depend on how many entries are then asked for.
void BM_FindFirstOnly(benchmark::State& state) {
    const long entries = state.range(0);
    pc::Config config;
    config.drives[2] = drive_folder(kMixed, entries);
    config.start = "C:\\";
    pc::ScriptHost host;
    for (auto _ : state) {
        state.PauseTiming();
        pc::reset(config, host);
        state.ResumeTiming();
        pc::DosFind f;
        if (pc::dos_find_first("C:\\BIG\\*.*", pc::kAttrDirectory, &f) != pc::kDosOk)
            state.SkipWithError("find first failed");
    }
    pc::shutdown();
    state.SetComplexityN(entries);
}

BENCHMARK(BM_FindAllEntries)
    ->Arg(5000)
    ->Arg(10000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_FindAllSharedStems)
    ->Arg(5000)
    ->Arg(10000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_FindFirstOnly)
    ->Arg(5000)
    ->Arg(10000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace

int main(int argc, char** argv) {
    char tmpl[] = "/tmp/kaldo-find-bench.XXXXXX";
    if (::mkdtemp(tmpl) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    g_base = tmpl;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    fs::remove_all(g_base, ignored);
    return 0;
}
