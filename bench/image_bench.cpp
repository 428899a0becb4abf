// Diskette images and self-extractors, each beside the host tool that does the same work:
// listing the root of a full 1.44 MB FAT12 diskette (find first/next on a fresh machine, so
// the image is read afresh; the cached image for information; mdir as a process) and
// unpacking a ZIP self-extractor of about 1 MB of mixed data (dos_system with the program in a
// host folder and on an image drive; unzip as a process). The fixtures are made at the start
// with mtools, dosfstools and zip. Times are wall times, as the host tools run as processes.
// Run by hand (Release build):
//   build-bench/image_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/pc/pc.h"
#include "platform/script/script_host.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

fs::path g_base;             // the temp folder of all fixtures
fs::path g_list_image;       // the full diskette
fs::path g_sfx_image;        // a diskette holding X.EXE
fs::path g_sfx_folder;       // a host folder holding X.EXE
fs::path g_targets;          // C:, where the archives are unpacked
std::size_t g_root_entries;  // what a listing of the root with mask 37h finds
std::vector<std::pair<std::string, std::string>> g_archived;  // name, contents
std::size_t g_archived_bytes = 0;
std::size_t g_list_bytes = 0;  // the contents of the files on the full diskette

bool sh(const std::string& command) {
    const std::string line = "cd '" + g_base.string() + "' && (" + command + ") >>tools.log 2>&1";
    if (std::system(line.c_str()) == 0) return true;
    std::fprintf(stderr, "failed: %s (see %s/tools.log)\n", command.c_str(), g_base.c_str());
    return false;
}

void write_file(const fs::path& p, const std::string& data) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << data;
}

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Text of German-looking lines: compresses about as well as a manual or a driver's table.
std::string text(std::mt19937& rng, std::size_t size) {
    static const char* const words[] = {"Drucker", "Treiber", "Seite",  "Zeile", "Schrift",
                                        "Papier",  "Einzug",  "Breite", "Modus", "Grafik",
                                        "Farbe",   "Tabelle", "der",    "die",   "und"};
    std::string s;
    while (s.size() < size) {
        s += words[rng() % std::size(words)];
        s += rng() % 9 == 0 ? "\r\n" : " ";
        if (rng() % 5 == 0) s += std::to_string(rng() % 1000);
    }
    s.resize(size);
    return s;
}

// Bytes that do not compress: fonts and pictures already packed.
std::string noise(std::mt19937& rng, std::size_t size) {
    std::string s(size, '\0');
    for (char& c : s)
        c = static_cast<char>(rng());
    return s;
}

// Program-like bytes: runs of a few values among noise.
std::string binary(std::mt19937& rng, std::size_t size) {
    std::string s;
    while (s.size() < size) {
        if (rng() % 3 == 0)
            s.append(rng() % 64 + 1, static_cast<char>(rng() % 4));
        else
            s += noise(rng, rng() % 32 + 1);
    }
    s.resize(size);
    return s;
}

// A DOS stub: an MZ header of one 512-byte page whose program only ends itself.
std::string stub() {
    std::string s(512, '\0');
    const uint8_t header[] = {'M',  'Z',  0x00, 0x02, 0x01, 0x00, 0x00, 0x00, 0x02,
                              0x00, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x01};
    s.replace(0, sizeof header, reinterpret_cast<const char*>(header), sizeof header);
    s.replace(32, 5, "\xB8\x00\x4C\xCD\x21", 5);  // mov ax,4C00h; int 21h
    return s;
}

// The full diskette: 12 folders of three files each, 150 files in the root (ten of them with
// long names, which take further entries), about 1.2 MB of the 1.44 MB in use.
bool make_list_image() {
    std::mt19937 rng(1994);
    const fs::path stage = g_base / "list";
    const auto put = [](const fs::path& p, const std::string& data) {
        write_file(p, data);
        g_list_bytes += data.size();
    };
    std::size_t root = 0;
    for (int d = 0; d < 12; ++d) {
        const fs::path folder = stage / ("DIR" + std::to_string(d));
        for (int f = 0; f < 3; ++f)
            put(folder / ('F' + std::to_string(f) + ".TXT"), text(rng, 800 + rng() % 2000));
        ++root;
    }
    for (int f = 0; f < 150; ++f) {
        char name[40];
        if (f % 15 == 0)
            std::snprintf(name, sizeof name, "Treiber Handbuch %d.txt", f);
        else
            std::snprintf(name, sizeof name, "DRV%05d.%s", f, f % 3 ? "DRV" : "DOK");
        put(stage / name, f % 4 ? binary(rng, 1000 + rng() % 13000) : text(rng, 8000));
        ++root;
    }
    g_root_entries = root;
    g_list_image = g_base / "list.img";
    return sh(
        "mkfs.fat -C -F 12 -n KALDODRV list.img 1440 && cd list && mcopy -s -m -i "
        "../list.img * ::/");
}

// X.EXE: the stub and a deflated ZIP of six files, about 1 MB in all, with the offsets fixed
// as for a self-extractor; in a host folder and on a diskette of its own.
bool make_sfx() {
    std::mt19937 rng(1991);
    g_archived = {{"README.TXT", text(rng, 40000)},        {"WORD5.DRV", binary(rng, 300000)},
                  {"HANDBUCH.DOK", text(rng, 350000)},     {"FONTS/ROMAN.FNT", noise(rng, 120000)},
                  {"FONTS/SANS.FNT", binary(rng, 150000)}, {"TABELLE.DAT", text(rng, 90000)}};
    const fs::path stage = g_base / "zip";
    std::string names;
    for (const auto& [name, data] : g_archived) {
        write_file(stage / name, data);
        names += " " + name;
        g_archived_bytes += data.size();
    }
    g_sfx_folder = g_base / "b";
    fs::create_directories(g_sfx_folder);
    write_file(g_sfx_folder / "X.EXE", stub());
    g_sfx_image = g_base / "sfx.img";
    g_targets = g_base / "c";
    fs::create_directories(g_targets);
    return sh(
        "cd zip && zip -q -X -9 ../z.zip" + names + " && cd .. && cat z.zip >> b/X.EXE && " +
        "zip -q -A b/X.EXE && mkfs.fat -C -F 12 sfx.img 1440 && mcopy -i sfx.img b/X.EXE ::/");
}

// Runs a host program with its output thrown away; false unless it ends with status 0.
bool run(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int e = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (e != 0) return false;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::size_t list_root() {
    std::size_t found = 0;
    pc::DosFind f;
    for (uint16_t e = pc::dos_find_first("A:\\*.*", 0x37, &f); e == pc::kDosOk;
         e = pc::dos_find_next(&f)) {
        ++found;
        benchmark::DoNotOptimize(f.name);
    }
    return found;
}

pc::Config list_config() {
    pc::Config config;
    config.drives[0] = g_list_image.string();
    config.drives[2] = g_targets.string();
    config.start = "C:\\";
    return config;
}

void BM_ListImageRootFresh(benchmark::State& state) {
    const pc::Config config = list_config();
    pc::ScriptHost host;
    std::size_t found = 0;
    for (auto _ : state) {
        state.PauseTiming();
        pc::reset(config, host);  // a fresh machine: the image is read afresh
        state.ResumeTiming();
        found = list_root();
    }
    pc::shutdown();
    if (found != g_root_entries) state.SkipWithError("the listing lost or repeated entries");
    state.counters["entries"] = double(found);
}

void BM_ListImageRootCached(benchmark::State& state) {
    const pc::Config config = list_config();
    pc::ScriptHost host;
    pc::reset(config, host);
    std::size_t found = 0;
    for (auto _ : state)
        found = list_root();
    pc::shutdown();
    if (found != g_root_entries) state.SkipWithError("the listing lost or repeated entries");
    state.counters["entries"] = double(found);
}

void BM_ListImageRootMdir(benchmark::State& state) {
    const std::vector<std::string> args{"mdir", "-i", g_list_image.string(), "::/"};
    for (auto _ : state) {
        if (!run(args)) {
            state.SkipWithError("mdir failed");
            break;
        }
    }
}

// Whether the target holds every file of the archive as archived.
bool unpacked(const fs::path& target) {
    for (const auto& [name, data] : g_archived) {
        if (read_file(target / name) != data) return false;
    }
    return true;
}

// dos_system of X.EXE from the drive given into a new folder of C: each time; the folder is
// removed outside the timing.
void sfx(benchmark::State& state, const char* program) {
    pc::Config config;
    config.drives[0] = g_sfx_image.string();
    config.drives[1] = g_sfx_folder.string();
    config.drives[2] = g_targets.string();
    config.start = "C:\\";
    pc::ScriptHost host;
    pc::reset(config, host);
    int n = 0;
    bool ok = true;
    for (auto _ : state) {
        const std::string folder = 'T' + std::to_string(n++);
        const std::string line = std::string(program) + " C:\\" + folder;
        pc::bios_set_cursor_pos(0, 0, 0);
        if (pc::dos_system(line.c_str()) != 0) ok = false;
        state.PauseTiming();
        if (!unpacked(g_targets / folder)) ok = false;
        fs::remove_all(g_targets / folder);
        state.ResumeTiming();
        if (!ok) break;
    }
    pc::shutdown();
    if (!ok) state.SkipWithError("the archive was not unpacked as made");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(g_archived_bytes));
}

void BM_SfxFromFolder(benchmark::State& state) {
    sfx(state, "B:\\X.EXE");
}
void BM_SfxFromImage(benchmark::State& state) {
    sfx(state, "A:\\X.EXE");
}

void BM_SfxUnzip(benchmark::State& state) {
    const std::string exe = (g_sfx_folder / "X.EXE").string();
    int n = 0;
    bool ok = true;
    for (auto _ : state) {
        const fs::path target = g_targets / ('U' + std::to_string(n++));
        if (!run({"unzip", "-o", "-q", exe, "-d", target.string()})) ok = false;
        state.PauseTiming();
        if (!unpacked(target)) ok = false;
        fs::remove_all(target);
        state.ResumeTiming();
        if (!ok) break;
    }
    if (!ok) state.SkipWithError("unzip did not unpack the archive as made");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(g_archived_bytes));
}

BENCHMARK(BM_ListImageRootFresh)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ListImageRootCached)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ListImageRootMdir)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_SfxFromFolder)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SfxFromImage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SfxUnzip)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    char tmpl[] = "/tmp/kaldo-image-bench.XXXXXX";
    if (::mkdtemp(tmpl) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    g_base = tmpl;
    // mtools without a configuration file and without its geometry checks, for us and for mdir.
    ::setenv("MTOOLS_SKIP_CHECK", "1", 1);
    ::setenv("MTOOLSRC", "/dev/null", 1);
    int rc = 1;
    if (make_list_image() && make_sfx()) {
        benchmark::Initialize(&argc, argv);
        benchmark::AddCustomContext("sfx_bytes",
                                    std::to_string(fs::file_size(g_sfx_folder / "X.EXE")));
        benchmark::AddCustomContext("unpacked_bytes", std::to_string(g_archived_bytes));
        benchmark::AddCustomContext("list_files_bytes", std::to_string(g_list_bytes));
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        rc = 0;
    }
    std::error_code ignored;
    fs::remove_all(g_base, ignored);
    return rc;
}
