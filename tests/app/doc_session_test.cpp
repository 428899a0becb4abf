// The documentation viewer as the installer runs it on the script host: "Infodatei lesen" on
// the sample diskette and on drives in a temporary folder, every key, the arrows and their
// repeat by the clock, printing on F8 to a printer file and to printer commands that fail,
// the notices, and documents that test the reader: empty, without a line feed, CR line ends,
// NUL bytes, every byte value, tabs, long lines, large files, short memory, a directory and a
// file that vanishes while it is read.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/doc.h"
#include "app/installer.h"
#include "app/installer_fixture.h"
#include "app/menus.h"
#include "input/event.h"
#include "input/pc_fixture.h"
#include "input/sound.h"
#include "menu/menu.h"
#include "menu/menu_session_util.h"
#include "platform/dos/dos.h"
#include "platform/pc/memory.h"
#include "platform/pc/pc.h"
#include "platform/script/script_host.h"
#include "screen/palette.h"
#include "screen/region.h"
#include "screen/winaktiv.h"
#include "tests/test_text.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace installer_test;
using Clock = std::chrono::steady_clock;

const fs::path kDiskette = fs::path(KALDO_SOURCE_DIR) / "share/diskette";

// Whether the condition comes true within the bound (a bound, not a speed goal).
template <class F>
bool within(std::chrono::seconds bound, F condition) {
    for (const auto until = Clock::now() + bound; !condition();) {
        if (Clock::now() > until) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

void schreiben(const fs::path& p, const std::string& inhalt) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << inhalt;
}

// The lines of a file with plain line ends, as a reader sees them: split at LF, the CR of a
// CR LF dropped, any other CR shown as a blank; no tabs, no Ctrl+Z and no line over 255
// characters in such a file.
std::vector<std::string> zeilenVon(const std::string& inhalt) {
    std::vector<std::string> out;
    std::size_t von = 0;
    while (von < inhalt.size()) {
        std::size_t lf = inhalt.find('\n', von);
        if (lf == std::string::npos) lf = inhalt.size();
        std::string z = inhalt.substr(von, lf - von);
        if (lf < inhalt.size() && !z.empty() && z.back() == '\r') z.pop_back();
        for (char& c : z)
            if (c == '\r') c = ' ';
        out.push_back(z);
        von = lf + 1;
    }
    return out;
}

// n numbered lines "Zeile 1" to "Zeile n", each ended by a LF.
std::string nummeriert(int n) {
    std::string s;
    for (int i = 1; i <= n; ++i)
        s += "Zeile " + std::to_string(i) + "\n";
    return s;
}

// An executable shell script.
fs::path skript(const fs::path& pfad, const std::string& rumpf) {
    schreiben(pfad, "#!/bin/sh\n" + rumpf);
    fs::permissions(pfad, fs::perms::owner_all);
    return pfad;
}

// A write that blocks would hang the test: SIGALRM ends it instead.
struct Watchdog {
    Watchdog() { ::alarm(120); }
    ~Watchdog() { ::alarm(0); }
};

// Drives A: and C: in a fresh temporary folder; C: holds TREIBER.
struct Ordner {
    fs::path wurzel;
    Ordner() {
        std::string vorlage = (fs::temp_directory_path() / "kaldo-doc-XXXXXX").string();
        wurzel = ::mkdtemp(vorlage.data());
        fs::create_directories(wurzel / "A");
        fs::create_directories(wurzel / "C/TREIBER");
    }
    ~Ordner() {
        std::error_code ec;
        fs::remove_all(wurzel, ec);
    }
};

class DocSessionTest : public ::testing::Test {
  protected:
    ~DocSessionTest() override {
        pc::mem_fail_from(0);
        pc::mem_fail_nth(0);
        pc::dos_set_vector24(nullptr);
        pc_.reset();
        eingabeNeustart();
        i_WinNeustart();
    }

    // A: a folder of the test (or the sample diskette), C: with TREIBER; the start directory.
    pc::Config config(bool diskette = false, const char* start = "A:\\") {
        pc::Config c;
        c.drives[0] = diskette ? kDiskette.string() : (ordner_.wurzel / "A").string();
        c.drives[2] = (ordner_.wurzel / "C").string();
        c.start = start;
        return c;
    }
    // The installer up to its main loop, one pass done.
    void starten(const pc::Config& c) {
        pc_.reset();
        i_WinNeustart();
        pc_ = std::make_unique<Maschine>(c);
        eingabeNeustart();
        installer_test::starten(host(), "A:\\INSTALL.EXE");
        host().ticks(0);
        lauf();
    }
    // Loop passes until the script is used up.
    void lauf() {
        int code = -1;
        ASSERT_TRUE(laeuftBisSkriptEnde(&code)) << "the program ended";
    }
    void schritte(const char* s) {
        host().steps(s);
        lauf();
    }

    pc::ScriptHost& host() { return pc_->host; }
    fs::path a(const std::string& rel) { return ordner_.wurzel / "A" / rel; }
    fs::path pfad(const std::string& rel) { return ordner_.wurzel / rel; }

    // The characters of a part of a row in code page 437.
    std::string zellen(int y, int x, int breite) {
        std::string s;
        for (int i = 0; i < breite; ++i)
            s += static_cast<char>(host().ch(x + i, y));
        return s;
    }
    // Row r of the page: the interior's 78 cells.
    std::string seitenZeile(int r) { return zellen(2 + r, 1, 78); }
    // How a line shows on its row: its first 78 characters, padded with blanks.
    static std::string gezeigt(const std::string& text) {
        std::string s = text.substr(0, 78);
        return s + std::string(78 - s.size(), ' ');
    }
    // The page shows lines[top] on its first row and those after it.
    void seiteIst(const std::vector<std::string>& zeilen, std::size_t top) {
        for (std::size_t r = 0; r < 21 && top + r < zeilen.size(); ++r)
            EXPECT_EQ(seitenZeile(static_cast<int>(r)), gezeigt(zeilen[top + r]))
                << "row " << r << ", line " << top + r + 1;
    }
    // The number on the first row of a page of numbered lines, 0 when there is none.
    int obersteNummer() {
        const std::string z = seitenZeile(0);
        return z.rfind("Zeile ", 0) == 0 ? std::atoi(z.c_str() + 6) : 0;
    }
    // The arrows: column 74 and 76 of row 1.
    std::string pfeile() { return host().row(1, 74, 1) + host().row(1, 76, 1); }
    // How many times the fixed beep (200 Hz) was started.
    static std::size_t toene() {
        std::size_t n = 0;
        for (const pc::ToneEvent& t : pc::tone_log())
            if (t.frequency == 200) ++n;
        return n;
    }
    bool zeigt(const std::string& text) { return host().screen().find(text) != std::string::npos; }
    static bool markiert(uint16_t item) { return MnuMarker(MnuMarkerArg(MARKE_ABFRAGEN, item)); }
    static bool f1OeffnetMenue() { return MnuHilfeTaste(INSTALLER_BAR, 2) == 1; }
    // The colour of the top-left corner of the first box over the documentation window, or -1.
    int rahmenFarbe() {
        for (int y = 2; y < 23; ++y)
            for (int x = 1; x < 79; ++x)
                if (host().ch(x, y) == 0xDA || host().ch(x, y) == 0xC9) return host().attr(x, y);
        return -1;
    }

    // The viewer shown directly on a file of drive A: with a document loaded, as the copy
    // shows it: the window on top, DocHandleEvent with the path.
    uint16_t zeigen(const char* dosPfad) {
        std::strcpy(installerState.docPath, dosPfad);
        WinAktivieren(installerState.infoWindow);
        return DocHandleEvent(installerState.docPath, nullptr);
    }
    uint16_t ereignis(uint16_t typ, uint16_t taste, uint16_t spalte, uint16_t zeile,
                      uint16_t tasten, uint32_t zeit) {
        Event e{};
        e.typ = typ;
        e.taste = taste;
        e.spalte = spalte;
        e.zeile = zeile;
        e.maustasten = tasten;
        e.zeit = zeit;
        return DocHandleEvent(installerState.docPath, &e);
    }
    uint16_t taste(uint16_t t) { return ereignis(EVENT_TASTE, t, 0, 0, 0, host().now()); }

    Ordner ordner_;
    std::unique_ptr<Maschine> pc_;
};

// ---------------------------------------------------------------------------------------------
// Infodatei lesen

TEST_F(DocSessionTest, InfodateiLesenShowsTheDiskettesGeneralDocumentationAndHidesItAgain) {
    starten(config(true));
    const std::string desktop = host().screen(true);
    const std::vector<std::string> zeilen =
        zeilenVon(test_text::file_bytes(kDiskette / "KALDO.DOK"));
    ASSERT_GT(zeilen.size(), 21u);

    schritte("Alt+D i");
    EXPECT_TRUE(markiert(ID_READ_INFO));
    EXPECT_FALSE(f1OeffnetMenue());  // F1 reaches the main loop
    EXPECT_EQ(host().row(24), kStatusInfo);
    // The window under the menu bar with the path as its title, in its fixed colours.
    EXPECT_EQ(host().row(1, 0, 16), "┌─A:\\KALDO.DOK──");
    EXPECT_EQ(host().attr(2, 1), 0x1F);
    EXPECT_EQ(host().attr(0, 1), 0x17);
    EXPECT_EQ(host().attr(0, 23), 0x17);
    EXPECT_EQ(host().attr(40, 12), 0x70);
    EXPECT_EQ(host().ch(79, 23), 0xD9);  // a single frame
    seiteIst(zeilen, 0);
    const Palette& p = paletteTabelle[aktPalette];
    EXPECT_EQ(pfeile(), "─↓");
    EXPECT_EQ(host().attr(74, 1), p.windowNormal & 0xFF);
    EXPECT_EQ(host().attr(76, 1), p.scrollArrow & 0xFF);
    EXPECT_FALSE(zeigt("Bitte warten Sie."));  // the wait box is closed again

    // By the mouse: the first item of "Datei" again. Each node and its text are freed.
    const long bloecke = pc::mem_live_blocks();
    schritte("press:3,0 move:4,2 release:4,2");
    EXPECT_EQ(bloecke - pc::mem_live_blocks(), 2 * static_cast<long>(zeilen.size()) + 1);
    EXPECT_FALSE(markiert(ID_READ_INFO));
    EXPECT_TRUE(f1OeffnetMenue());
    EXPECT_EQ(installerState.docOwner, 0);
    EXPECT_EQ(host().screen(true), desktop);
    EXPECT_EQ(host().row(24), kStatusNormal);
}

TEST_F(DocSessionTest, TheSourceDirectoryChosenGivesItsOwnDocumentationAndOtherwiseTheRoots) {
    schreiben(a("KALDO.DOK"), "Allgemein\n");
    schreiben(a("WP51/WP51.DOK"), "WordPerfect\n");
    schreiben(pfad("C/ALLG.DOK"), "Festplatte\n");
    const struct {
        const char* start;
        const char* quelle;
        bool gewaehlt;  // item 303 marked
        const char* titel;
        const char* text;
    } faelle[] = {
        {"A:\\WP51", "", false, "A:\\KALDO.DOK", "Allgemein"},
        {"C:\\TREIBER", "", false, "C:\\ALLG.DOK", "Festplatte"},
        {"C:\\TREIBER", "A:\\WP51", true, "A:\\WP51\\WP51.DOK", "WordPerfect"},
        // A source path without the choice: the root of its drive.
        {"C:\\TREIBER", "A:\\WP51", false, "A:\\KALDO.DOK", "Allgemein"},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.titel);
        starten(config(false, f.start));
        std::strcpy(installerState.sourcePath, f.quelle);
        if (f.gewaehlt) MnuMarker(MnuMarkerArg(MARKE_SETZEN, ID_SOURCE_DIR));
        schritte("Alt+D i");
        const std::string t = f.titel;
        EXPECT_EQ(host().row(1, 2, static_cast<int>(t.size()) + 1), t + "─");
        EXPECT_EQ(seitenZeile(0), gezeigt(f.text));
        EXPECT_STREQ(installerState.docPath, f.titel);
    }
}

TEST_F(DocSessionTest, WithoutADocumentationFileTheNoticeLeavesTheViewerHidden) {
    // A directory with the name of a documentation file is no file.
    fs::create_directories(a("WP51/WP51.DOK"));
    fs::create_directories(a("LEER"));
    const struct {
        const char* quelle;
        bool gewaehlt;
    } faelle[] = {
        {"", false},         // the root of A: holds none
        {"A:\\WP51", true},  // only a directory named *.DOK
        {"A:\\LEER", true},
        {"A:\\WEG", true},  // the directory has gone since it was chosen
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.quelle);
        starten(config());
        const std::string desktop = host().screen(true);
        std::strcpy(installerState.sourcePath, f.quelle);
        if (f.gewaehlt) MnuMarker(MnuMarkerArg(MARKE_SETZEN, ID_SOURCE_DIR));
        host().steps("Alt+D i").call([&] {
            EXPECT_TRUE(
                zeigt("Fehler! Im Quellverzeichnis ist keine Informationsdatei vorhanden!"));
            EXPECT_EQ(rahmenFarbe(), paletteTabelle[aktPalette].warningBox & 0xFF);
            EXPECT_TRUE(f1OeffnetMenue());
        });
        schritte("Enter");
        EXPECT_FALSE(markiert(ID_READ_INFO));
        EXPECT_EQ(installerState.docOwner, 0);
        EXPECT_EQ(host().screen(true), desktop);
    }
}

TEST_F(DocSessionTest, AnotherOwnerTakesTheDocumentOverAndZeroHidesIt) {
    schreiben(a("KALDO.DOK"), nummeriert(30));
    starten(config());
    schritte("Alt+D i PgDn");
    const long bloecke = pc::mem_live_blocks();
    EXPECT_EQ(obersteNummer(), 10);
    ToggleDocumentation(ID_COPY_DRIVER);
    EXPECT_FALSE(markiert(ID_READ_INFO));
    EXPECT_TRUE(markiert(ID_COPY_DRIVER));
    EXPECT_EQ(installerState.docOwner, ID_COPY_DRIVER);
    EXPECT_EQ(obersteNummer(), 1);  // loaded again, from its first line
    EXPECT_FALSE(f1OeffnetMenue());
    ToggleDocumentation(0);
    EXPECT_FALSE(markiert(ID_COPY_DRIVER));
    EXPECT_EQ(installerState.docOwner, 0);
    EXPECT_TRUE(f1OeffnetMenue());
    EXPECT_EQ(installerState.infoWindow->status & WS_AKTIV, 0);
    EXPECT_EQ(bloecke - pc::mem_live_blocks(), 2 * 30 + 1);
}

TEST_F(DocSessionTest, ANewDocumentStartsOnACleanPage) {
    schreiben(a("KALDO.DOK"), nummeriert(30));
    schreiben(a("KURZ/KURZ.DOK"), "kurz\n");
    starten(config());
    schritte("Alt+D i Alt+D i");
    std::strcpy(installerState.sourcePath, "A:\\KURZ");
    MnuMarker(MnuMarkerArg(MARKE_SETZEN, ID_SOURCE_DIR));
    schritte("Alt+D i");
    EXPECT_EQ(seitenZeile(0), gezeigt("kurz"));
    for (int r = 1; r < 21; ++r)
        EXPECT_EQ(seitenZeile(r), std::string(78, ' ')) << r;
    // The title is the new path alone.
    EXPECT_EQ(host().row(1, 0, 14), "┌─A:\\KURZ\\KURZ");
    EXPECT_EQ(host().row(1, 18, 4), "────");
}

// ---------------------------------------------------------------------------------------------
// Scrolling

TEST_F(DocSessionTest, EveryKeyAndEachArrowMovesThePageOrSoundsTheTone) {
    schreiben(a("KALDO.DOK"), nummeriert(50));
    starten(config());
    schritte("Alt+D i");
    ASSERT_EQ(obersteNummer(), 1);
    // 50 lines: the last page starts at line 30.
    const struct {
        const char* schritte;
        int oben;
        bool ton;
        const char* pfeile;
    } faelle[] = {
        {"Down", 2, false, "↑↓"},
        {"PgDn", 22, false, "↑↓"},
        {"PgDn", 30, false, "↑─"},  // stops at the last page
        {"PgDn", 30, true, "↑─"},
        {"Down", 30, true, "↑─"},
        {"End", 30, true, "↑─"},
        {"press:74,1 release:74,1", 29, false, "↑↓"},
        {"press:76,1 release:76,1", 30, false, "↑─"},
        {"press:76,1 release:76,1", 30, true, "↑─"},
        {"Up", 29, false, "↑↓"},
        {"PgUp", 9, false, "↑↓"},
        {"PgUp", 1, false, "─↓"},  // stops at the first line
        {"PgUp", 1, true, "─↓"},
        {"Up", 1, true, "─↓"},
        {"Home", 1, true, "─↓"},
        {"press:74,1 release:74,1", 1, true, "─↓"},
        {"End", 30, false, "↑─"},
        {"Home", 1, false, "─↓"},
        // A press elsewhere does nothing; other keys sound the tone.
        {"press:75,1 release:75,1", 1, false, "─↓"},
        {"press:40,12 release:40,12", 1, false, "─↓"},
        {"Esc", 1, true, "─↓"},
        {"Enter", 1, true, "─↓"},
        {"x", 1, true, "─↓"},
        {"Right", 1, true, "─↓"},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.schritte);
        pc::tone_log_clear();
        schritte(f.schritte);
        EXPECT_EQ(obersteNummer(), f.oben);
        EXPECT_EQ(toene(), f.ton ? 1u : 0u);
        EXPECT_EQ(pfeile(), f.pfeile);
        EXPECT_TRUE(markiert(ID_READ_INFO));
    }
    // The fixed tone: 200 Hz for 2 ticks, whatever the warning setting says.
    pc::tone_log_clear();
    const uint16_t warnen = warnAktiv;
    warnAktiv = 0;
    schritte("x");
    warnAktiv = warnen;
    const auto& log = pc::tone_log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].frequency, 200u);
    EXPECT_EQ(log[1].frequency, 0u);
    EXPECT_EQ(log[1].tick - log[0].tick, 2u);
}

TEST_F(DocSessionTest, ShortDocumentsStopAtTheirLastPage) {
    const struct {
        int zeilen;
        int ende;        // the first line End shows
        int bildRunter;  // the first line after PgDn from the top
    } faelle[] = {
        {1, 1, 1}, {20, 1, 1}, {21, 1, 1}, {22, 2, 2}, {25, 5, 5}, {41, 21, 21}, {42, 22, 21},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.zeilen);
        schreiben(a("KALDO.DOK"), nummeriert(f.zeilen));
        starten(config());
        schritte("Alt+D i");
        const bool kurz = f.zeilen <= 21;
        pc::tone_log_clear();
        schritte("End");
        EXPECT_EQ(obersteNummer(), f.ende);
        EXPECT_EQ(toene(), kurz ? 1u : 0u);
        // The last line is on the page's last row but the ones below the end.
        EXPECT_EQ(seitenZeile(std::min(f.zeilen, 21) - 1),
                  gezeigt("Zeile " + std::to_string(f.zeilen)));
        schritte("Home");
        pc::tone_log_clear();
        schritte("PgDn");
        EXPECT_EQ(obersteNummer(), f.bildRunter);
        EXPECT_EQ(toene(), kurz ? 1u : 0u);
        schritte("Home");
        EXPECT_EQ(pfeile(), kurz ? "──" : "─↓");
        pc::tone_log_clear();
        schritte("Down");
        EXPECT_EQ(toene(), kurz ? 1u : 0u);
    }
}

TEST_F(DocSessionTest, AHeldButtonOnAnArrowRepeatsByTheClock) {
    schreiben(a("LANG.DOK"), nummeriert(60));
    starten(config());
    ASSERT_EQ(zeigen("A:\\LANG.DOK"), 1);
    const uint32_t t = 1000;
    const struct {
        uint16_t typ, spalte, tasten;
        uint32_t zeit;
        int oben;
        bool ton;
    } faelle[] = {
        // Down: the press steps; the held button waits 6 ticks, then steps every tick.
        {EVENT_L_PRESS, 76, 1, t, 2, false},
        {EVENT_NULL, 76, 1, t + 5, 2, false},
        {EVENT_MOUSE_MOVE, 76, 1, t + 6, 3, false},
        {EVENT_NULL, 76, 1, t + 6, 3, false},
        {EVENT_NULL, 76, 1, t + 7, 4, false},
        {EVENT_NULL, 76, 1, t + 9, 5, false},
        // Released, or off the arrow, or the right button: nothing.
        {EVENT_NULL, 76, 0, t + 20, 5, false},
        {EVENT_NULL, 75, 1, t + 20, 5, false},
        {EVENT_NULL, 76, 2, t + 20, 5, false},
        {EVENT_L_RELEASE, 76, 0, t + 20, 5, false},
        // Up: the held button steps after one tick already.
        {EVENT_L_PRESS, 74, 1, t + 30, 4, false},
        {EVENT_NULL, 74, 1, t + 30, 4, false},
        {EVENT_NULL, 74, 1, t + 31, 3, false},
        {EVENT_NULL, 74, 1, t + 32, 2, false},
        {EVENT_NULL, 74, 1, t + 33, 1, false},
        // At the first line the tone instead, each tick once.
        {EVENT_NULL, 74, 1, t + 34, 1, true},
        {EVENT_NULL, 74, 1, t + 34, 1, false},
        {EVENT_NULL, 74, 1, t + 35, 1, true},
        // Held on the other arrow: it goes the other way.
        {EVENT_NULL, 76, 1, t + 36, 2, false},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.zeit - t);
        pc::tone_log_clear();
        EXPECT_EQ(ereignis(f.typ, 0, f.spalte, 1, f.tasten, f.zeit), 1);
        EXPECT_EQ(obersteNummer(), f.oben);
        EXPECT_EQ(toene(), f.ton ? 1u : 0u);
    }
    // At the last page the held down arrow sounds the tone too.
    taste(TASTE_ENDE);
    ASSERT_EQ(obersteNummer(), 40);
    ereignis(EVENT_L_PRESS, 0, 76, 1, 1, t + 100);
    pc::tone_log_clear();
    ereignis(EVENT_NULL, 0, 76, 1, 1, t + 101);
    EXPECT_EQ(toene(), 0u);  // still within the 6 ticks of the press
    ereignis(EVENT_NULL, 0, 76, 1, 1, t + 106);
    EXPECT_EQ(obersteNummer(), 40);
    EXPECT_EQ(toene(), 1u);
}

// ---------------------------------------------------------------------------------------------
// The reader

TEST_F(DocSessionTest, TheReaderTurnsEachReadIntoLinesOfAtMost255Characters) {
    std::string alleBytes;  // but Ctrl+Z, which ends the file
    for (int b = 0; b < 256; ++b)
        if (b != 0x1A) alleBytes += static_cast<char>(b);
    std::string nachLf;  // bytes 11 to 255, FF and CR as blanks
    for (int b = 11; b < 256; ++b)
        if (b != 0x1A) nachLf += b == 12 || b == 13 ? ' ' : static_cast<char>(b);
    std::string tabs;  // "\tA" 32 times: the last A is past column 255
    for (int i = 0; i < 32; ++i)
        tabs += "\tA";
    std::string tabsErste = std::string(8, ' ') + "A";
    for (int i = 0; i < 30; ++i)
        tabsErste += std::string(7, ' ') + "A";
    tabsErste += std::string(6, ' ');
    const std::string x300(300, 'x'), x255(255, 'y'), x510(510, 'z');
    const struct {
        const char* was;
        std::string inhalt;
        std::vector<std::string> zeilen;
    } faelle[] = {
        {"empty", "", {}},
        {"one line without a LF", "abc", {"abc"}},
        {"only a LF", "\n", {""}},
        {"empty lines", "a\n\n\nb\n", {"a", "", "", "b"}},
        // Read in text mode: a CR LF is a line end, a lone CR one blank, a Ctrl+Z the end.
        {"CR LF", "a\r\nb\r\n", {"a", "b"}},
        {"CR line ends", "a\rb\rc\r", {"a b c "}},
        {"CR CR LF", "a\r\r\nb\n", {"a ", "b"}},
        {"Ctrl+Z",
         "a\r\nb\x1A"
         "c\r\n",
         {"a", "b"}},
        {"form feed", "Seite 1\fSeite 2\n", {"Seite 1 Seite 2"}},
        {"NUL bytes", std::string("a\0b\0\n\0", 6), {"a b ", " "}},
        {"every byte value",
         alleBytes,
         {std::string("\x20\x01\x02\x03\x04\x05\x06\x07\x08") + std::string(7, ' '), nachLf}},
        // The reader looks at 16 characters at a time: the first of each and the last ones.
        {"a tab first in a long line",
         "\t0123456789abcdefghij\n",
         {"        0123456789abcdefghij"}},
        {"a form feed near the end of a long line",
         "0123456789abcdefgh\fi\n",
         {"0123456789abcdefgh i"}},
        {"a NUL at column 16",
         std::string("0123456789abcdef\0ghijklmnop\n", 28),
         {"0123456789abcdef ghijklmnop"}},
        {"a tab", "a\tb", {"a       b"}},
        {"a tab at column 8", "12345678\tx", {"12345678        x"}},
        {"tabs at columns 7 and 9", "1234567\tx\ty", {"1234567 x       y"}},
        {"a line of 300", x300 + "\n", {std::string(255, 'x'), std::string(45, 'x')}},
        {"a line of 255 is one line", x255 + "\n" + "b\n", {x255, "b"}},
        {"a line of 510", x510 + "\n", {std::string(255, 'z'), std::string(255, 'z')}},
        {"tabs past 255 go on in the next line", tabs + "\n", {tabsErste, "A"}},
        // 32 tabs fill a line, the last one with 7 blanks.
        {"a read of only tabs",
         std::string(255, '\t') + "\n",
         {std::string(255, ' '), std::string(255, ' '), std::string(255, ' '),
          std::string(255, ' '), std::string(255, ' '), std::string(255, ' '),
          std::string(255, ' '), std::string(248, ' ')}},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.was);
        schreiben(a("KALDO.DOK"), f.inhalt);
        pc::Config c = config();
        c.printer_file = pfad("lpt1.txt").string();
        c.printer_raw = true;
        fs::remove(pfad("lpt1.txt"));
        starten(c);
        schritte("Alt+D i");
        seiteIst(f.zeilen, 0);
        schritte("F8");
        std::string erwartet;
        for (const std::string& z : f.zeilen)
            erwartet += z + "\n";
        erwartet += "\f";
        EXPECT_TRUE(within(10s, [&] {
            return test_text::file_bytes(pfad("lpt1.txt")) == erwartet;
        })) << test_text::file_bytes(pfad("lpt1.txt"));
        // Each line its node and its text, and the final node.
        const long bloecke = pc::mem_live_blocks();
        DocHandleEvent(nullptr, nullptr);
        EXPECT_EQ(bloecke - pc::mem_live_blocks(), 2 * static_cast<long>(f.zeilen.size()) + 1);
    }
}

TEST_F(DocSessionTest, AnEmptyDocumentDrawsNothingAndEveryScrollKeySoundsTheTone) {
    schreiben(a("KALDO.DOK"), "");
    starten(config());
    schritte("Alt+D i");
    EXPECT_TRUE(markiert(ID_READ_INFO));
    EXPECT_EQ(pfeile(), "──");
    for (int r = 0; r < 21; ++r)
        EXPECT_EQ(seitenZeile(r), std::string(78, ' '));
    for (const char* k : {"Home", "Up", "PgUp", "End", "Down", "PgDn", "press:74,1 release:74,1",
                          "press:76,1 release:76,1"}) {
        SCOPED_TRACE(k);
        pc::tone_log_clear();
        schritte(k);
        EXPECT_EQ(toene(), 1u);
        EXPECT_EQ(pfeile(), "──");
    }
}

TEST_F(DocSessionTest, ATenMegabyteLineAndA200MegabyteFileAreReadWhole) {
    // One line of 10 MB; a file of 200 MB in lines of 64 KB, each numbered at its start.
    const std::size_t zehn = 10u << 20;
    {
        std::ofstream out(a("ZEHN.DOK"), std::ios::binary);
        std::string s(zehn, 'x');
        s[0] = 'A';
        s[zehn - 1] = 'E';
        out << s;
    }
    const std::size_t lang = 64u << 10, anzahl = 3200;  // 200 MB
    {
        std::ofstream out(a("GROSS.DOK"), std::ios::binary);
        std::string s(lang, '.');
        s[lang - 1] = '\n';
        for (std::size_t i = 0; i < anzahl; ++i) {
            char nummer[16];
            std::snprintf(nummer, sizeof nummer, "%08zu", i + 1);
            std::memcpy(s.data(), nummer, 8);
            out.write(s.data(), static_cast<std::streamsize>(s.size()));
        }
    }
    pc::Config c = config();
    c.heap_limit = std::size_t{512} << 20;  // whole: 822,400 lines of 255 take 250 MB
    starten(c);
    WinAktivieren(installerState.infoWindow);
    const long bloecke = pc::mem_live_blocks();
    const struct {
        const char* pfad;
        std::size_t listenZeilen;
        std::string erste, vorletzte, letzte;
        // Keys from the last page back along the links to the start of the file's last line.
        uint16_t zurueck;
        int anzahl;
        std::string letzteAnfang;
    } faelle[] = {
        // 10485760 = 41120 * 255 + 160
        {"A:\\ZEHN.DOK", 41121, "A" + std::string(254, 'x'), std::string(255, 'x'),
         std::string(159, 'x') + "E", TASTE_BILD_HOCH, 41100 / 20, "A" + std::string(254, 'x')},
        // A line of 65535 characters is 257 list lines of 255; its LF makes no empty one.
        {"A:\\GROSS.DOK", anzahl * 257, "00000001" + std::string(247, '.'), std::string(255, '.'),
         std::string(255, '.'), TASTE_HOCH, 257 - 21, "00003200" + std::string(247, '.')},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.pfad);
        ASSERT_EQ(zeigen(f.pfad), 1);
        EXPECT_EQ(pc::mem_live_blocks() - bloecke, 2 * static_cast<long>(f.listenZeilen) + 1);
        EXPECT_EQ(seitenZeile(0), gezeigt(f.erste));
        taste(TASTE_ENDE);
        EXPECT_EQ(seitenZeile(19), gezeigt(f.vorletzte));
        EXPECT_EQ(seitenZeile(20), gezeigt(f.letzte));
        EXPECT_EQ(pfeile(), "↑─");
        for (int i = 0; i < f.anzahl; ++i)
            taste(f.zurueck);
        EXPECT_EQ(seitenZeile(0), gezeigt(f.letzteAnfang));
        DocHandleEvent(nullptr, nullptr);
        EXPECT_EQ(pc::mem_live_blocks(), bloecke);
    }
}

// Memory used up from allocation n on, or only allocation n failing.
void fehlerAb(long n, bool nurDiese) {
    if (nurDiese) {
        pc::mem_fail_nth(n);
    } else {
        pc::mem_fail_from(n);
    }
}

TEST_F(DocSessionTest, WhenMemoryRunsOutTheDocumentHoldsTheLinesReadSoFar) {
    schreiben(a("KALDO.DOK"), nummeriert(30));
    starten(config());
    WinAktivieren(installerState.infoWindow);
    const long bloecke = pc::mem_live_blocks();
    // The first node, then a text and a node for each line. Memory used up from an allocation
    // on, or one allocation alone failing: loading stops there all the same.
    const struct {
        long ab;  // the first allocation that fails
        bool nurDiese;
        int zeilen;
    } faelle[] = {{2, false, 0}, {3, false, 0}, {22, false, 10}, {23, false, 10}, {62, false, 30},
                  {2, true, 0},  {3, true, 0},  {22, true, 10},  {23, true, 10}};
    for (const auto& f : faelle) {
        SCOPED_TRACE(std::to_string(f.ab) + (f.nurDiese ? " alone" : " on"));
        fehlerAb(f.ab, f.nurDiese);
        WinFuelleZeichen(0, 0, 78, 21, ' ');  // nothing of the case before
        EXPECT_EQ(DocLoad("A:\\KALDO.DOK"), 1);
        pc::mem_fail_from(0);
        pc::mem_fail_nth(0);
        EXPECT_EQ(pc::mem_live_blocks() - bloecke, 2 * f.zeilen + 1);
        DocRedraw();
        EXPECT_EQ(obersteNummer(), f.zeilen > 0 ? 1 : 0);
        DocRelease();
        EXPECT_EQ(pc::mem_live_blocks(), bloecke);
    }
    // Not even the first node: nothing is loaded, and the viewer says the file cannot be read.
    pc::mem_fail_from(1);
    EXPECT_EQ(DocLoad("A:\\KALDO.DOK"), 0);
    pc::mem_fail_from(0);
    EXPECT_EQ(pc::mem_live_blocks(), bloecke);
}

// Lines of 51 characters take 64 bytes each in the arena (the text with its terminator, the
// next node of 12), after the first node: the first block of 64 KB ends exactly with the text
// of line 1024, and the node after it starts the next block. Allocation 2k is the text of
// line k, 2k + 1 the node after it.
TEST_F(DocSessionTest, MemoryThatRunsOutAtABlockBoundaryStopsWithTheLinesReadSoFar) {
    std::string inhalt;
    for (int i = 1; i <= 2000; ++i) {
        char z[64];
        std::snprintf(z, sizeof z, "Zeile %045d\n", i);
        inhalt += z;
    }
    schreiben(a("KALDO.DOK"), inhalt);
    starten(config());
    WinAktivieren(installerState.infoWindow);
    const long bloecke = pc::mem_live_blocks();
    const std::size_t belegt = pc::mem_used();
    const struct {
        long ab;
        bool nurDiese;
        int zeilen;
    } faelle[] = {{1001, true, 499},  {2048, false, 1023}, {2049, false, 1023}, {2050, false, 1024},
                  {2048, true, 1023}, {2049, true, 1023},  {2050, true, 1024},  {4002, true, 2000}};
    for (const auto& f : faelle) {
        SCOPED_TRACE(std::to_string(f.ab) + (f.nurDiese ? " alone" : " on"));
        fehlerAb(f.ab, f.nurDiese);
        EXPECT_EQ(DocLoad("A:\\KALDO.DOK"), 1);
        pc::mem_fail_from(0);
        pc::mem_fail_nth(0);
        EXPECT_EQ(pc::mem_live_blocks() - bloecke, 2 * f.zeilen + 1);
        EXPECT_EQ(pc::mem_used() - belegt, 12 + 64 * static_cast<std::size_t>(f.zeilen));
        DocRedraw();
        EXPECT_EQ(obersteNummer(), 1);
        DocRelease();
        EXPECT_EQ(pc::mem_live_blocks(), bloecke);
        EXPECT_EQ(pc::mem_used(), belegt);
    }
}

// A document of several blocks, hidden and shown again: the same lines, forwards (the
// printout, the pages from the top) and backwards (the pages from the end).
TEST_F(DocSessionTest, ADocumentOfSeveralBlocksShownAgainHasTheSameLines) {
    std::string inhalt;
    for (int i = 0; i < 25000; ++i) {
        std::string z = "Zeile " + std::to_string(i + 1) + " ";
        z.resize(z.size() + static_cast<std::size_t>(i * 37 % 190),
                 static_cast<char>('a' + i % 26));
        inhalt += z + (i % 3 == 0 ? "\r\n" : "\n");
    }
    const std::vector<std::string> zeilen = zeilenVon(inhalt);
    std::string erwartet;
    for (const std::string& z : zeilen)
        erwartet += z + "\n";
    erwartet += "\f";
    schreiben(a("KALDO.DOK"), inhalt);
    pc::Config c = config();
    c.printer_file = pfad("lpt1.txt").string();
    c.printer_raw = true;
    starten(c);
    for (int runde = 1; runde <= 2; ++runde) {
        SCOPED_TRACE(runde);
        schritte("Alt+D i");
        seiteIst(zeilen, 0);
        for (int i = 0; i < 3; ++i)
            taste(TASTE_BILD_RUNTER);
        seiteIst(zeilen, 60);
        taste(TASTE_ENDE);
        seiteIst(zeilen, zeilen.size() - 21);
        for (int i = 0; i < 3; ++i)
            taste(TASTE_BILD_HOCH);
        seiteIst(zeilen, zeilen.size() - 81);
        schritte("F8");
        std::string gedruckt;
        for (int i = 0; i < runde; ++i)
            gedruckt += erwartet;
        EXPECT_TRUE(
            within(10s, [&] { return test_text::file_bytes(pfad("lpt1.txt")) == gedruckt; }));
        const long bloecke = pc::mem_live_blocks();
        schritte("Alt+D i");
        EXPECT_EQ(bloecke - pc::mem_live_blocks(), 2 * static_cast<long>(zeilen.size()) + 1);
    }
}

// 64 MB in lines of 63 characters over a limit of 16 MB: loading stops across many blocks
// when the next line would pass it (76 bytes a line), and hiding gives it all back.
TEST_F(DocSessionTest, AHugeFileStopsAtTheHeapLimit) {
    {
        std::ofstream out(a("KALDO.DOK"), std::ios::binary);
        std::string z(64, '.');
        z[63] = '\n';
        for (int i = 1; i <= (1 << 20); ++i) {
            char nummer[16];
            std::snprintf(nummer, sizeof nummer, "Zeile %08d", i);
            std::memcpy(z.data(), nummer, 14);
            out.write(z.data(), static_cast<std::streamsize>(z.size()));
        }
    }
    pc::Config c = config();
    c.heap_limit = std::size_t{16} << 20;
    starten(c);
    const std::size_t vorher = pc::mem_used();
    schritte("Alt+D i End");
    const int gelesen = std::atoi(seitenZeile(20).c_str() + 6);
    const long bloecke = pc::mem_live_blocks();
    EXPECT_LE(pc::mem_used(), c.heap_limit);
    EXPECT_LE(vorher + 12 + 76 * static_cast<std::size_t>(gelesen), c.heap_limit);
    EXPECT_GT(vorher + 12 + 76 * static_cast<std::size_t>(gelesen + 1) + 16384, c.heap_limit);
    EXPECT_EQ(
        seitenZeile(0).substr(0, 14), "Zeile " + [&] {
            char n[16];
            std::snprintf(n, sizeof n, "%08d", gelesen - 20);
            return std::string(n);
        }());
    schritte("Alt+D i");
    EXPECT_EQ(bloecke - pc::mem_live_blocks(), 2 * gelesen + 1);
    EXPECT_LT(pc::mem_used(), vorher + 16384);
}

TEST_F(DocSessionTest, ADocumentOverTheHeapLimitShowsTheLinesThatFitAndTheProgramGoesOn) {
    const int anzahl = 100000;
    schreiben(a("KALDO.DOK"), nummeriert(anzahl));
    pc::Config c = config();
    c.heap_limit = 1u << 20;
    starten(c);
    const std::string desktop = host().screen(true);
    const std::size_t vorher = pc::mem_used();
    int zuerst = 0;          // the lines of the first showing
    std::size_t danach = 0;  // the heap once it was hidden the first time (the window's own kept)
    for (int runde = 0; runde < 2; ++runde) {
        SCOPED_TRACE(runde);
        schritte("Alt+D i End");
        // The first node, then each line its text with its terminator and a node of 12 bytes,
        // the next node at a multiple of 4. Loading stops when the next line would pass the
        // limit (the wait box held some of it).
        const int gelesen = std::atoi(seitenZeile(20).c_str() + 6);
        const auto kosten = [](int zeilen) {
            std::size_t k = 12;
            for (int i = 1; i <= zeilen; ++i)
                k += (std::to_string(i).size() + 7 + 3) / 4 * 4 + 12;
            return k;
        };
        EXPECT_LE(vorher + kosten(gelesen), c.heap_limit);
        EXPECT_GT(vorher + kosten(gelesen + 1) + 16384, c.heap_limit);
        EXPECT_LE(pc::mem_used(), c.heap_limit);
        EXPECT_EQ(seitenZeile(0), gezeigt("Zeile " + std::to_string(gelesen - 20)));
        EXPECT_EQ(pfeile(), "↑─");
        schritte("Home");
        EXPECT_EQ(obersteNummer(), 1);
        // The menus still open, and the item hides the document, giving its memory back.
        schritte("Alt+D");
        EXPECT_EQ(host().row(3, 0, 21), "│  Treiber kopieren │");
        schritte("Esc Esc Alt+D i");
        EXPECT_EQ(host().screen(true), desktop);
        if (runde == 0) {
            zuerst = gelesen;
            danach = pc::mem_used();
            EXPECT_LT(danach, vorher + 16384);
        } else {
            EXPECT_EQ(gelesen, zuerst);
            EXPECT_EQ(pc::mem_used(), danach);
        }
    }
}

TEST_F(DocSessionTest, AFileThatCannotBeOpenedGivesItsNoticeAndTheNextCallTriesAgain) {
    fs::create_directories(a("SUB.DOK"));
    schreiben(a("DA.DOK"), "da\n");
    starten(config());
    WinAktivieren(installerState.infoWindow);
    for (const char* p : {"A:\\SUB.DOK", "A:\\FEHLT.DOK", "A:\\NIRGENDS\\X.DOK", "Q:\\X.DOK"}) {
        SCOPED_TRACE(p);
        uint16_t ergebnis = 9;
        host().call([&] {
            EXPECT_TRUE(zeigt("Die Datei konnte nicht"));
            EXPECT_TRUE(zeigt("geöffnet werden."));
            EXPECT_EQ(rahmenFarbe(), paletteTabelle[aktPalette].warningBox & 0xFF);
        });
        host().key("Enter");
        std::strcpy(installerState.docPath, p);
        try {
            ergebnis = DocHandleEvent(installerState.docPath, nullptr);
        } catch (const pc::ScriptEnd&) {
            ADD_FAILURE() << "no notice";
        }
        EXPECT_EQ(ergebnis, 0);
        EXPECT_TRUE(host().done());
        EXPECT_TRUE(WinIstOben(installerState.infoWindow));  // the window stays
    }
    // Nothing was loaded: the next call with a path loads it.
    EXPECT_EQ(zeigen("A:\\DA.DOK"), 1);
    EXPECT_EQ(seitenZeile(0), gezeigt("da"));
}

TEST_F(DocSessionTest, ShownWithoutADocumentTheNextEventTriesToLoadIt) {
    schreiben(a("KALDO.DOK"), nummeriert(30));
    starten(config());
    // Every handle of the program in use: the file is found but cannot be opened.
    std::vector<int> handles;
    for (int h; (h = pc::dos_open("A:\\KALDO.DOK", nullptr)) >= 0;)
        handles.push_back(h);
    ASSERT_FALSE(handles.empty());
    host().steps("Alt+D i").call([&] { EXPECT_TRUE(zeigt("Die Datei konnte nicht")); });
    schritte("Enter");
    EXPECT_TRUE(markiert(ID_READ_INFO));
    EXPECT_TRUE(WinIstOben(installerState.infoWindow));
    EXPECT_EQ(pfeile(), "──");
    EXPECT_EQ(seitenZeile(0), std::string(78, ' '));
    for (const int h : handles)
        pc::dos_close(h);
    // Any key the viewer gets loads the document and shows its first page.
    schritte("Down");
    EXPECT_EQ(obersteNummer(), 1);
    EXPECT_EQ(pfeile(), "─↓");
    schritte("Down");
    EXPECT_EQ(obersteNummer(), 2);
}

// The DOS calls of the reading meet a drive that is not ready once: the handler sees the
// screen as it is while the file is opened.
std::string schirmBeimOeffnen;
pc::CritAnswer schirmMerken(uint16_t, uint16_t) {
    schirmBeimOeffnen.clear();
    for (int i = 0; i < 2000; ++i)
        schirmBeimOeffnen += static_cast<char>(pc::displayed_cells()[i] & 0xFF);
    return {pc::kCritRetry, 0};
}

TEST_F(DocSessionTest, TheWaitBoxShowsWhileTheFileIsRead) {
    schreiben(a("KALDO.DOK"), nummeriert(30));
    starten(config());
    WinAktivieren(installerState.infoWindow);
    std::strcpy(installerState.docPath, "A:\\KALDO.DOK");
    pc::dos_set_vector24(&schirmMerken);
    pc::dos_fault_not_ready(0, 1);
    schirmBeimOeffnen.clear();
    ASSERT_EQ(DocHandleEvent(installerState.docPath, nullptr), 1);
    ASSERT_EQ(schirmBeimOeffnen.size(), 2000u);
    // The box at column 10, row 5, its two lines from interior row 2 on.
    const auto zeile = [&](int y) { return schirmBeimOeffnen.substr(y * 80, 80); };
    EXPECT_EQ(zeile(7).substr(13, 18), " Bitte warten Sie.") << zeile(7);
    EXPECT_EQ(zeile(8).substr(13, 27), " Die Datei wird eingelesen.") << zeile(8);
    EXPECT_EQ(static_cast<uint8_t>(schirmBeimOeffnen[5 * 80 + 10]) & 0xFF, 0xDA);
    EXPECT_FALSE(zeigt("Bitte warten Sie."));
    EXPECT_EQ(obersteNummer(), 1);
}

TEST_F(DocSessionTest, AFileThatVanishesWhileItIsReadLeavesTheLinesReadSoFar) {
    // Lines of 100 characters, numbered; the file is cut short and removed once it is open.
    std::string inhalt;
    const int zeilen = 200000;
    for (int i = 1; i <= zeilen; ++i) {
        char z[128];
        std::snprintf(z, sizeof z, "%08d%091d\n", i, 0);
        inhalt += z;
    }
    schreiben(a("KALDO.DOK"), inhalt);
    starten(config());
    const fs::path datei = a("KALDO.DOK");
    std::atomic<bool> fertig{false}, geschnitten{false};
    std::thread wegnehmen([&] {
        // As soon as a descriptor of the process names the file.
        while (!fertig && !geschnitten) {
            for (const auto& fd : fs::directory_iterator("/proc/self/fd")) {
                std::error_code ec;
                if (fs::read_symlink(fd.path(), ec) == datei) {
                    fs::resize_file(datei, 0, ec);
                    fs::remove(datei, ec);
                    geschnitten = true;
                    break;
                }
            }
        }
    });
    host().steps("Alt+D i");
    lauf();
    fertig = true;
    wegnehmen.join();
    ASSERT_TRUE(geschnitten);
    // What was read is shown from its start, and its last page ends with the last line read:
    // consecutive lines, none after the cut.
    EXPECT_TRUE(markiert(ID_READ_INFO));
    const auto nummer = [&](int r) { return std::atoi(seitenZeile(r).substr(0, 8).c_str()); };
    const bool leer = seitenZeile(0) == std::string(78, ' ');
    if (!leer) {
        EXPECT_EQ(nummer(0), 1);
        schritte("End");
        for (int r = 1; r < 21 && nummer(r) != 0; ++r)
            EXPECT_EQ(nummer(r), nummer(0) + r) << r;
        EXPECT_LE(nummer(0) + 20, zeilen);
    }
    // Gone: the next Infodatei lesen finds no documentation.
    host().steps("Alt+D i Alt+D i").call([&] { EXPECT_TRUE(zeigt("keine Informationsdatei")); });
    schritte("Enter");
}

// ---------------------------------------------------------------------------------------------
// Printing

TEST_F(DocSessionTest, F8PrintsTheWholeDocumentWithOneFormFeedWhateverPageIsShown) {
    // "Grüße" with CR LF, a tab, a frame line; 40 lines in all.
    std::string inhalt =
        "Gr\x81\xE1"
        "e\r\n"
        "a\tb\n"
        "\xC4\xC4\xC4\n";
    for (int i = 4; i <= 40; ++i)
        inhalt += "Zeile " + std::to_string(i) + "\n";
    std::string erwartet = "Grüße\na       b\n───\n";
    for (int i = 4; i <= 40; ++i)
        erwartet += "Zeile " + std::to_string(i) + "\n";
    erwartet += "\f";
    schreiben(a("KALDO.DOK"), inhalt);
    pc::Config c = config();
    c.printer_file = pfad("lpt1.txt").string();
    starten(c);
    schritte("Alt+D i PgDn Down");
    const std::string seite = host().screen(true);
    pc::tone_log_clear();
    schritte("F8");
    EXPECT_EQ(toene(), 1u);
    EXPECT_TRUE(within(10s, [&] { return test_text::file_bytes(pfad("lpt1.txt")) == erwartet; }))
        << test_text::file_bytes(pfad("lpt1.txt"));
    EXPECT_EQ(host().screen(true), seite);  // the page stays
    // A second printout follows the first.
    schritte("Home F8");
    EXPECT_TRUE(within(
        10s, [&] { return test_text::file_bytes(pfad("lpt1.txt")) == erwartet + erwartet; }));
}

TEST_F(DocSessionTest, APrinterThatIsNotReadyGivesTheNoticeAndGetsNothing) {
    schreiben(a("KALDO.DOK"), nummeriert(30));
    const struct {
        const char* was;
        std::string datei, befehl;
    } faelle[] = {
        {"no printer", "", ""},
        {"a printer file in a folder that is not there", pfad("fehlt/lpt1.txt").string(), ""},
        {"a printer command that is no program", "", pfad("A").string()},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.was);
        pc::Config c = config();
        c.printer_file = f.datei;
        c.printer_command = f.befehl;
        starten(c);
        schritte("Alt+D i PgDn");
        const std::string seite = host().screen(true);
        pc::tone_log_clear();
        host().steps("F8").call([&] {
            EXPECT_TRUE(zeigt("Fehler aufgetreten beim Drucken auf LPT1: !"));
            EXPECT_TRUE(zeigt("'on line' steht."));
            EXPECT_EQ(rahmenFarbe(), paletteTabelle[aktPalette].warningBox & 0xFF);
        });
        schritte("Enter");
        EXPECT_EQ(toene(), 1u);
        EXPECT_EQ(host().screen(true), seite);
        EXPECT_FALSE(fs::exists(pfad("fehlt")));
    }
}

TEST_F(DocSessionTest, APrintoutThatFailedMakesTheNextF8FindThePrinterNotReady) {
    const Watchdog watchdog;
    schreiben(a("KALDO.DOK"), nummeriert(30));
    const fs::path lauefe = pfad("runs");
    // The first run fails; the ones after it take their text.
    const fs::path befehl =
        skript(pfad("lpt.sh"), "cat > /dev/null\necho x >> " + lauefe.string() + "\n[ $(wc -l < " +
                                   lauefe.string() + ") -gt 1 ]\n");
    pc::Config c = config();
    c.printer_command = befehl.string();
    starten(c);
    schritte("Alt+D i F8");
    EXPECT_FALSE(zeigt("Fehler aufgetreten"));
    // Once the command has ended with its failure, F8 tells it.
    ASSERT_TRUE(within(10s, [&] { return fs::exists(lauefe); }));
    std::this_thread::sleep_for(200ms);
    host().steps("F8").call([&] { EXPECT_TRUE(zeigt("Fehler aufgetreten beim Drucken")); });
    schritte("Enter");
    // Told once: the next F8 prints again.
    host().steps("F8").call([&] { EXPECT_FALSE(zeigt("Fehler aufgetreten beim Drucken")); });
    lauf();
    ASSERT_TRUE(within(10s, [&] { return test_text::file_bytes(lauefe) == "x\nx\n"; }));
}

TEST_F(DocSessionTest,
       APrinterCommandThatDiesOrNeverReadsHoldsTheInstallerUpNeitherLongNorForGood) {
    const Watchdog watchdog;
    // More than the printer holds for its sink at once, so that the writing has to wait.
    std::string inhalt;
    for (int i = 0; i < 30000; ++i)
        inhalt += std::string(70, 'x') + " " + std::to_string(i) + "\n";
    schreiben(a("KALDO.DOK"), inhalt);
    const struct {
        const char* was;
        std::string rumpf;
    } faelle[] = {
        {"dies while printing", "head -c 1000 > /dev/null\nkill -KILL $$\n"},
        {"never reads", "exec sleep 100\n"},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.was);
        pc::Config c = config();
        c.printer_command = skript(pfad("lpt.sh"), f.rumpf).string();
        starten(c);
        schritte("Alt+D i");
        const auto t0 = Clock::now();
        schritte("F8 Down");
        EXPECT_LT(std::chrono::duration<double>(Clock::now() - t0).count(), 30.0);
        EXPECT_EQ(obersteNummer(), 0);  // "x...": the page moved on after the printing
        EXPECT_EQ(seitenZeile(0).substr(71, 2), "1 ");
        // The printout failed: the next F8 says so once its command is gone.
        bool gesagt = false;
        EXPECT_TRUE(within(30s, [&] {
            host().steps("F8").call([&] { gesagt = zeigt("Fehler aufgetreten beim Drucken"); });
            lauf();
            if (gesagt) schritte("Enter");
            return gesagt;
        }));
        sigset_t offen;
        sigpending(&offen);
        EXPECT_EQ(sigismember(&offen, SIGPIPE), 0);
    }
}

}  // namespace
