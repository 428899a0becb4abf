// Fuzz target for the documentation reader (libFuzzer): the bytes are a documentation file on
// drive A: of the emulated PC, loaded by the viewer, printed raw to a printer file and walked
// through with the keys. Beyond crashes, leaks and hangs it checks what a reader must keep:
// every character of the file as text mode reads it (CR LF as LF, the end at a Ctrl+Z) in its
// order (only line feeds dropped, tabs, other CRs, FF and NUL as blanks), no line over 255
// characters, a list whose links lead the same way forward and back, and the last page where
// it belongs.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/doc.h"
#include "app/installer.h"
#include "dialog/dlg.h"
#include "dialog/farbpalette.h"
#include "dialog/maustempo.h"
#include "input/event.h"
#include "input/mouse.h"
#include "menu/menu.h"
#include "platform/pc/host.h"
#include "platform/pc/memory.h"
#include "platform/pc/pc.h"
#include "screen/palette.h"
#include "screen/video.h"
#include "screen/winaktiv.h"
#include "system/services.h"
#include "tests/input/library_restart.h"

namespace {

namespace fs = std::filesystem;

// No input: the clock moves on by a tick at each look at it, so that waits end.
class FuzzHost : public pc::Host {
  public:
    bool records_logs() const override { return true; }
    void pump(pc::Poll poll) override {
        if (poll == pc::Poll::Timer) ++clock_;
    }
    void present() override {}
    uint64_t clock() override { return clock_; }
    void speaker(uint32_t) override {}
    int run_shell(const pc::ShellRequest&) override { return -1; }
    [[noreturn]] void exit_program(int) override { std::abort(); }

  private:
    uint64_t clock_ = 8 * 65543;
};

// The machine and the library as at the program's start.
void fresh_machine(const pc::Config& config, FuzzHost& host) {
    i_WinNeustart();
    pc::reset(config, host);
    library_restart();
}

void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "doc_reader_fuzz: %s\n", what);
    std::abort();
}

const fs::path& folder() {
    static const fs::path path = [] {
        char tmpl[] = "/tmp/kaldo-doc-fuzz.XXXXXX";
        check(::mkdtemp(tmpl) != nullptr, "no temporary folder");
        fs::create_directories(fs::path(tmpl) / "A");
        return fs::path(tmpl);
    }();
    return path;
}

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The file as DOS's text mode hands it over.
std::string as_text_mode(const std::string& bytes) {
    std::string text;
    for (std::size_t i = 0; i < bytes.size() && bytes[i] != 0x1A; ++i) {
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
        text += bytes[i];
    }
    return text;
}

bool is_blank_input(char c) {
    return c == ' ' || c == '\r' || c == '\f' || c == 0;
}

// Row r of the page: the interior's 78 cells.
std::string page_row(int r) {
    std::string s;
    const uint16_t* cells = pc::displayed_cells() + (2 + r) * 80 + 1;
    for (int i = 0; i < 78; ++i)
        s += static_cast<char>(cells[i] & 0xFF);
    return s;
}

std::string shown(const std::string& line) {
    std::string s = line.substr(0, 78);
    return s + std::string(78 - s.size(), ' ');
}

uint8_t cell(int x, int y) {
    return pc::displayed_cells()[y * 80 + x] & 0xFF;
}

bool tone_sounded() {
    for (const pc::ToneEvent& t : pc::tone_log())
        if (t.frequency == 200) return true;
    return false;
}

// One key to the viewer; true when it answered with the tone.
bool key(uint16_t code) {
    pc::tone_log_clear();
    Event e{};
    e.typ = EVENT_TASTE;
    e.taste = code;
    e.zeit = pc::host().clock() % pc::kTicksPerDay;
    DocHandleEvent(installerState.docPath, &e);
    return tone_sounded();
}

void check_page(const std::vector<std::string>& lines, std::size_t top, const char* what) {
    for (std::size_t r = 0; r < 21 && top + r < lines.size(); ++r)
        check(page_row(static_cast<int>(r)) == shown(lines[top + r]), what);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const fs::path doc = folder() / "A" / "FUZZ.DOK", printer = folder() / "lpt1.txt";
    {
        std::ofstream out(doc, std::ios::binary | std::ios::trunc);
        out << input;
    }
    fs::remove(printer);

    pc::Config config;
    config.drives[0] = (folder() / "A").string();
    config.start = "A:\\";
    config.printer_file = printer.string();
    config.printer_raw = true;
    std::vector<std::string> lines;
    {
        FuzzHost host;
        fresh_machine(config, host);
        CreateInfoWindow();
        check(WinAktivieren(installerState.infoWindow) != 0, "the window does not show");
        const long blocks = pc::mem_live_blocks();
        std::strcpy(installerState.docPath, "A:\\FUZZ.DOK");
        check(DocHandleEvent(installerState.docPath, nullptr) == 1, "the file was not loaded");

        // F8: the printer's own thread writes the file; its FF comes last.
        check(key(322), "no tone on F8");
        std::string printed;
        for (int i = 0; i < 10000; ++i) {
            printed = read_file(printer);
            if (!printed.empty() && printed.back() == '\f') break;
            ::usleep(1000);
        }
        check(!printed.empty() && printed.back() == '\f', "the printout ends without its FF");
        std::size_t from = 0;
        for (std::size_t lf; (lf = printed.find('\n', from)) != std::string::npos; from = lf + 1)
            lines.push_back(printed.substr(from, lf - from));
        check(from == printed.size() - 1, "text after the last line");

        // Every character in its order; only LFs dropped, blanks for tabs and CR, FF, NUL.
        std::string kept_in, kept_out;
        std::size_t blanks_in = 0, tabs = 0, blanks_out = 0;
        const std::string text = as_text_mode(input);
        for (const char c : text) {
            if (c == '\t') {
                ++tabs;
            } else if (is_blank_input(c)) {
                ++blanks_in;
            } else if (c != '\n') {
                kept_in += c;
            }
        }
        for (const std::string& l : lines) {
            check(l.size() <= 255, "a line of more than 255 characters");
            for (const char c : l) {
                check(c != '\t' && c != '\r' && c != '\f' && c != 0 && c != '\n',
                      "a tab, CR, FF, NUL or LF in a line");
                if (c == ' ') {
                    ++blanks_out;
                } else {
                    kept_out += c;
                }
            }
        }
        check(kept_in == kept_out, "characters lost, added or moved");
        check(blanks_out >= blanks_in + tabs && blanks_out <= blanks_in + 8 * tabs,
              "blanks that no tab, CR, FF or NUL explains");

        // Each line of the file at least one list line; without tabs one per 255 characters.
        std::size_t expected = 0, physical = 0;
        for (std::size_t i = 0; i < text.size();) {
            std::size_t lf = text.find('\n', i);
            const std::size_t end = lf == std::string::npos ? text.size() : lf;
            expected += end - i == 0 ? 1 : (end - i + 254) / 255;
            ++physical;
            i = end + 1;
        }
        check(lines.size() >= physical, "fewer list lines than lines in the file");
        if (tabs == 0) check(lines.size() == expected, "lines split at other places than 255");

        // The first page, the last page, and the walk up and down again by single lines.
        const std::size_t last_top = lines.size() > 21 ? lines.size() - 21 : 0;
        check_page(lines, 0, "the first page");
        check(cell(74, 1) == 196, "an up arrow on the first page");
        check(cell(76, 1) == (last_top > 0 ? 25 : 196), "the down arrow");
        check(key(335) == (last_top == 0), "End");
        check_page(lines, last_top, "the last page");
        check(cell(76, 1) == 196, "a down arrow on the last page");
        check(key(336), "Down on the last page");
        for (std::size_t top = last_top; top > 0; --top) {
            check(!key(328), "Up stopped before the first line");
            check(page_row(0) == shown(lines[top - 1]), "Up: a line out of order");
        }
        check(key(328), "Up at the first line");
        for (std::size_t top = 0; top < last_top; ++top) {
            check(!key(336), "Down stopped before the last page");
            check(page_row(0) == shown(lines[top + 1]), "Down: a line out of order");
        }
        check(key(336), "Down at the last page");

        DocHandleEvent(nullptr, nullptr);
        check(pc::mem_live_blocks() == blocks, "the document is not freed whole");
        i_WinNeustart();
        i_MausZuruecksetzen();
        pc::shutdown();
    }
    return 0;
}
