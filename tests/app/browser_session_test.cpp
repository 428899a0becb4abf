// The directory browser as the installer runs it on the script host: both modes on drives in
// a temporary folder, walking down and up, F5, scrolling by keys, arrows and the clock, double
// clicks, the application names, what a level lists and what it leaves out, host names that
// are no DOS names, folders that change under the browser, short memory and the
// critical-error vector.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/browser.h"
#include "app/driveerror.h"
#include "app/installer.h"
#include "app/installer_fixture.h"
#include "app/menus.h"
#include "input/pc_fixture.h"
#include "input/sound.h"
#include "menu/menu.h"
#include "menu/menu_session_util.h"
#include "platform/dos/dos.h"
#include "platform/pc/cp437.h"
#include "platform/pc/memory.h"
#include "platform/pc/pc.h"
#include "platform/script/script_host.h"
#include "screen/palette.h"
#include "screen/winaktiv.h"

namespace {

namespace fs = std::filesystem;
using namespace installer_test;

std::string trim(const std::string& s) {
    const auto a = s.find_first_not_of(' ');
    if (a == std::string::npos) return "";
    return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// The browser's fixed texts: the prompts of row 24 and the two window titles.
const std::string kPromptQuelle =
    "Bitte wählen Sie das Quellverzeichnis, aus dem die Treiber kopiert werden sollen";
const std::string kPromptZiel =
    "Bitte wählen Sie das Zielverzeichnis, in das die Treiber kopiert werden sollen  ";

int handlerAufrufe = 0;
pc::CritAnswer fremderHandler(uint16_t, uint16_t) {
    ++handlerAufrufe;
    return {pc::kCritFail, 0};
}

// The names DOS finds in a directory, in its order (the browser's "directory order").
std::vector<std::string> dosOrdnung(const char* muster, uint8_t maske = 0x16) {
    std::vector<std::string> out;
    pc::DosFind f;
    for (uint16_t e = pc::dos_find_first(muster, maske, &f); e == pc::kDosOk;
         e = pc::dos_find_next(&f)) {
        if (f.attrib == 0x10 && std::strcmp(f.name, ".") != 0) out.emplace_back(f.name);
    }
    return out;
}

// An entry as the list shows it: "[NAME]" padded to 14.
std::string eintragText(const std::string& name) {
    std::string s = "[" + name + "]";
    return s + std::string(14 - s.size(), ' ');
}

// The first n of the directory order, sorted as the list sorts: "[" and the name, bytewise.
std::vector<std::string> erwarteteListe(std::vector<std::string> ordnung, std::size_t n) {
    if (ordnung.size() > n) ordnung.resize(n);
    std::sort(ordnung.begin(), ordnung.end(), [](const std::string& a, const std::string& b) {
        return std::string("[") + a < std::string("[") + b;
    });
    return ordnung;
}

// Drives A: and C: in a fresh temporary folder; C: holds TREIBER and is the start drive.
struct Ordner {
    fs::path wurzel;
    Ordner() {
        std::string vorlage = (fs::temp_directory_path() / "kaldo-browser-XXXXXX").string();
        wurzel = ::mkdtemp(vorlage.data());
        fs::create_directories(wurzel / "A");
        fs::create_directories(wurzel / "C/TREIBER");
    }
    ~Ordner() {
        // Folders a test made unreadable must be removable again.
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(wurzel, ec);
             it != fs::recursive_directory_iterator(); it.increment(ec)) {
            if (it->is_directory(ec) && !it->is_symlink(ec))
                fs::permissions(it->path(), fs::perms(0755), ec);
        }
        fs::remove_all(wurzel, ec);
    }
    pc::Config config() const {
        pc::Config c;
        c.drives[0] = (wurzel / "A").string();
        c.drives[2] = (wurzel / "C").string();
        c.start = "C:\\TREIBER";
        return c;
    }
};

class BrowserSessionTest : public ::testing::Test {
  protected:
    explicit BrowserSessionTest(uint32_t startTick = 8 * 65543) : pc_(ordner_.config(), startTick) {
        i_WinNeustart();
        eingabeNeustart();
        starten(pc_.host, "C:\\INSTALL.EXE");
    }
    ~BrowserSessionTest() override {
        pc::mem_fail_nth(0);
        pc::mem_fail_from(0);
        eingabeNeustart();
        i_WinNeustart();
    }

    pc::ScriptHost& host() { return pc_.host; }
    const Palette& blau() { return paletteTabelle[PAL_BLAU]; }

    fs::path ordner(const std::string& rel) {
        fs::create_directories(ordner_.wurzel / rel);
        return ordner_.wurzel / rel;
    }
    void datei(const std::string& rel) {
        fs::create_directories((ordner_.wurzel / rel).parent_path());
        std::ofstream(ordner_.wurzel / rel) << "x";
    }
    fs::path pfad(const std::string& rel) { return ordner_.wurzel / rel; }

    // As the drive dialogs leave it: one drive of the kind, chosen, its item marked.
    void diskette(char buchstabe = 'A') {
        installerState.floppyLetters[0] = buchstabe;
        installerState.floppyCount = 1;
        installerState.floppyIndex = 0;
        MnuMarker(MnuMarkerArg(MARKE_SETZEN, ID_FLOPPY));
    }
    void festplatte(char buchstabe = 'C') {
        installerState.hardDiskLetters[0] = buchstabe;
        installerState.hardDiskCount = 1;
        installerState.hardDiskIndex = 0;
        MnuMarker(MnuMarkerArg(MARKE_SETZEN, ID_HARD_DISK));
    }
    static bool markiert(uint16_t item) { return MnuMarker(MnuMarkerArg(MARKE_ABFRAGEN, item)); }

    // Runs a command of the browser until it returns; the script must last until then.
    uint16_t lauf(const std::function<uint16_t()>& befehl) {
        try {
            return befehl();
        } catch (const pc::ScriptEnd&) {
            ADD_FAILURE() << "the browser was still running when the script ended";
            return 99;
        }
    }
    uint16_t quelle() { return lauf(ChooseSourceDir); }
    uint16_t ziel() { return lauf(ChooseTargetDir); }

    // The screen as the browser draws it.
    std::string titel() { return trim(host().row(4, 10, 60)); }
    std::string eintrag(int r) { return host().row(9 + r, 14, 14); }
    std::string beschreibung(int r) { return trim(host().row(9 + r, 30, 38)); }
    std::vector<std::string> seite() {
        std::vector<std::string> out;
        for (int r = 0; r < 7; ++r)
            out.push_back(trim(eintrag(r)));
        return out;
    }
    // The row the bar is on, -1 when none.
    int balken() {
        const auto hell = static_cast<uint8_t>(blau().menuSelected);
        int gefunden = -1;
        for (int r = 0; r < 7; ++r) {
            if (host().attr(14, 9 + r) == hell) gefunden = r;
        }
        return gefunden;
    }
    std::string hell() {
        const int r = balken();
        return r < 0 ? "" : trim(eintrag(r));
    }
    std::string verzeichnis() { return trim(host().row(7, 35, 35)); }
    std::string f5() { return host().row(20, 56, 12); }
    bool zeigt(const std::string& text) { return host().screen().find(text) != std::string::npos; }
    static std::string dosVerzeichnis(uint8_t laufwerk = 0) {
        char puffer[80] = {};
        return pc::dos_get_cwd(laufwerk, puffer, sizeof puffer) == pc::kDosOk ? puffer : "?";
    }
    static std::size_t toene() { return toeneGestartet(); }

    // Steps from the first entry to the entry at index i: pages of 7 from the top row, then
    // single steps down the page.
    void zuEintrag(std::size_t i) {
        host().key("Home");
        for (std::size_t k = 0; k < i / 7; ++k)
            host().key("PgDn");
        for (std::size_t k = 0; k < i % 7; ++k)
            host().key("Down");
    }
    // The list holds exactly these entries: the first and the last page as expected, the
    // last one kept in directory order where it sorts, and nothing after the last.
    void listePruefen(const std::vector<std::string>& liste, const std::string& letzterGelesen) {
        host().call([&, liste] {
            for (int r = 0; r < 7; ++r)
                EXPECT_EQ(eintrag(r), eintragText(liste[r])) << r;
        });
        const auto stelle = std::find(liste.begin(), liste.end(), letzterGelesen) - liste.begin();
        zuEintrag(static_cast<std::size_t>(stelle));
        host().call([&, letzterGelesen] { EXPECT_EQ(hell(), "[" + letzterGelesen + "]"); });
        const std::size_t n = liste.size();
        zuEintrag(n - 1);
        auto toeneVorher = std::make_shared<size_t>(0);
        host().call([&, liste, toeneVorher] {
            EXPECT_EQ(hell(), "[" + liste.back() + "]");
            *toeneVorher = toene();
        });
        host().key("Down").call([&, toeneVorher] { EXPECT_EQ(toene(), *toeneVorher + 1); });
        // Up a page from the bar's row: the page moves under the bar.
        host().key("PgUp").call([&, liste, n] {
            const std::size_t anfang = n - 1 - 7 - (n - 1) % 7;
            for (int r = 0; r < 7; ++r)
                EXPECT_EQ(eintrag(r), eintragText(liste[anfang + r])) << r;
        });
    }

    // The cancel notice after a browser that did not choose, closed with Enter.
    void abgebrochenBestaetigen() {
        host().call([&] { EXPECT_TRUE(zeigt(" Funktion wurde abgebrochen! ")); }).key("Enter");
    }

    Ordner ordner_;
    Maschine pc_;
};

// ---------------------------------------------------------------------------------------------

TEST(ApplicationNamesTest, TheQuotedRowsAndNamesTheTableDoesNotHave) {
    const struct {
        const char* name;
        const char* beschreibung;  // nullptr: none
    } faelle[] = {
        {"123V30", "Lotus 1-2-3 Version 3.0"},
        {"123R30", "Lotus 1-2-3 release 3.0"},
        {"ACAD", "AutoCad Version 2.5ff"},
        {"ACAD10", "AutoCad Version 2.5ff"},
        {"DBASE", "Ashton Tate dBase III"},
        {"FA", "Frage & Antwort Version 3"},
        {"QA3", "Question & answer release 3"},
        {"HARD", "Hardcopyprogramm"},
        {"MM", "MultiMate Version: 3.6"},
        {"STARW_55", "Starwriter Version 5.5"},
        {"TEX", "Tex Ass Window Version 88x.x"},
        {"WIN31", "Microsoft Windows Version 3.1"},
        {"WP51", "WordPerfect Version 5.1"},
        {"WS2000", "Wordstar 2000 Version 3"},
        {"WS2000.V2", "Wordstar 2000 Version 2"},
        {"WORD5", "Microsoft Word Version 5"},
        // Same length and characters only: no prefix, no other case.
        {"WORD5A", nullptr},
        {"WORD", nullptr},
        {"word5", nullptr},
        {"WS2000.V", nullptr},
        {"", nullptr},
        {"..", nullptr},
    };
    for (const auto& f : faelle) {
        const char* b = ApplicationName(f.name);
        if (f.beschreibung == nullptr) {
            EXPECT_EQ(b, nullptr) << f.name;
        } else {
            ASSERT_NE(b, nullptr) << f.name;
            EXPECT_EQ(pc::cp437_to_utf8(b), f.beschreibung) << f.name;
        }
    }
    EXPECT_EQ(ApplicationName(nullptr), nullptr);
}

TEST(ApplicationNamesTest, EveryKnownDirectoryHasADescriptionThatFitsItsField) {
    const char* namen[] = {
        "123V30",    "123V31", "123V31P",   "123V34", "123R30",   "123R31", "123R31P", "123R34",
        "ACAD",      "ACAD10", "ACAD11",    "ACAD12", "AUTOSK",   "CHART",  "DBASE",   "DBASEIII",
        "DBASEIV",   "ES3",    "FA",        "FA3",    "QA3",      "FA4",    "QA4",     "FA40",
        "FREE3",     "FWII",   "FWIII",     "GEM",    "GEM3",     "GEM4",   "HARD",    "HG3",
        "LOTUS2",    "MM",     "OAII",      "OAIII",  "OA3",      "OS2",    "PCT4",    "PCT425",
        "SMARTII",   "STAR",   "STAR3",     "STAR55", "STARW_55", "STAR6",  "TEX",     "TWIN4",
        "VP2",       "WIN203", "WIN3",      "WIN31",  "WITCH",    "WORD4",  "WORD5",   "WORD5X",
        "WORD55",    "WORD6",  "WORKS",     "WORKS2", "WP42",     "WP50",   "WP51",    "WP60",
        "WS2000.V2", "WS2000", "WS2000.V3", "WS34",   "WS40",     "WS50",   "WS60",
    };
    ASSERT_EQ(std::size(namen), 71u);
    for (const char* n : namen) {
        const char* b = ApplicationName(n);
        ASSERT_NE(b, nullptr) << n;
        EXPECT_GT(std::strlen(b), 0u) << n;
        EXPECT_LE(std::strlen(b), 38u) << n;
    }
}

// ---------------------------------------------------------------------------------------------

TEST_F(BrowserSessionTest, TheSourceBrowserShowsTheLevelWithTheApplicationNames) {
    for (const char* d : {"WIN31", "WP51", "STARW_55", "WORD5", "WORD5A", "123V30", "WS2000.V2"})
        ordner(std::string("A/") + d);
    datei("A/KALDO.DOK");
    diskette();
    host().call([&] {
        EXPECT_EQ(titel(), "Quellverzeichnis wählen");
        EXPECT_EQ(host().row(24), kPromptQuelle);
        // The Enter button relabelled but its first character; the other buttons; F5.
        EXPECT_EQ(host().row(20, 12, 11), "<──┘=Ebene ");
        EXPECT_EQ(host().attr(13, 20), blau().windowAccent);
        EXPECT_EQ(host().attr(22, 20), blau().windowAccent);
        EXPECT_EQ(host().row(20, 26, 11), "Esc=Abbruch");
        EXPECT_EQ(host().row(20, 40, 8), "F1=Hilfe");
        EXPECT_EQ(f5(), "F5=Auswählen");
        EXPECT_EQ(host().attr(56, 20), blau().windowAccent);
        EXPECT_EQ(host().attr(67, 20), blau().windowAccent);
        EXPECT_EQ(host().row(7, 11, 22), "Aktuelles Verzeichnis:");
        EXPECT_EQ(verzeichnis(), "A:\\");
        // The list box: a single frame from (11, 8) to (69, 16).
        EXPECT_EQ(host().row(8, 11, 1), "┌");
        EXPECT_EQ(host().row(16, 69, 1), "┘");
        EXPECT_EQ(host().attr(11, 12), blau().windowNormal);
        // Sorted by "[" and the name; the known names with their fixed descriptions.
        EXPECT_EQ(seite(), (std::vector<std::string>{"[123V30]", "[STARW_55]", "[WIN31]", "[WORD5]",
                                                     "[WORD5A]", "[WP51]", "[WS2000.V2]"}));
        EXPECT_EQ(eintrag(0), "[123V30]      ");
        EXPECT_EQ(beschreibung(0), "Lotus 1-2-3 Version 3.0");
        EXPECT_EQ(beschreibung(1), "Starwriter Version 5.5");
        EXPECT_EQ(beschreibung(2), "Microsoft Windows Version 3.1");
        EXPECT_EQ(beschreibung(3), "Microsoft Word Version 5");
        EXPECT_EQ(beschreibung(4), "");
        EXPECT_EQ(beschreibung(5), "WordPerfect Version 5.1");
        EXPECT_EQ(beschreibung(6), "Wordstar 2000 Version 2");
        // The bar: columns 13-28 and 30-67 of the first row.
        for (int x : {13, 28, 30, 67})
            EXPECT_EQ(host().attr(x, 9), blau().menuSelected) << x;
        for (int x : {12, 29, 68})
            EXPECT_NE(host().attr(x, 9), blau().menuSelected) << x;
        EXPECT_EQ(host().attr(13, 10), blau().windowNormal);
        // The arrows on the box's top line: no way up, a way down.
        EXPECT_EQ(host().ch(65, 8), 0xC4);
        EXPECT_EQ(host().attr(65, 8), blau().windowNormal);
        EXPECT_EQ(host().ch(67, 8), 25);
        EXPECT_EQ(host().attr(67, 8), blau().scrollArrow);
    });
    host().key("Down").call([&] {
        EXPECT_EQ(balken(), 1);
        EXPECT_EQ(host().attr(13, 9), blau().windowNormal);
        EXPECT_EQ(host().ch(65, 8), 24);
        EXPECT_EQ(host().attr(65, 8), blau().scrollArrow);
    });
    host().key("End").call([&] {
        EXPECT_EQ(hell(), "[WS2000.V2]");
        EXPECT_EQ(host().ch(67, 8), 0xC4);
    });
    host().key("Esc");
    abgebrochenBestaetigen();
    EXPECT_EQ(quelle(), 0u);
    EXPECT_EQ(windowCount, 0);
}

TEST_F(BrowserSessionTest, WalkingDownAndUpAndF5ChoosesTheDirectory) {
    ordner("A/DRV/SUB1");
    ordner("A/DRV/SUB2");
    ordner("A/ZZZ");
    diskette();
    host().steps("Enter").call([&] {
        EXPECT_EQ(verzeichnis(), "A:\\DRV");
        EXPECT_EQ(seite(), (std::vector<std::string>{"[..]", "[SUB1]", "[SUB2]", "", "", "", ""}));
        EXPECT_EQ(hell(), "[..]");
        EXPECT_EQ(f5(), "F5=Auswählen");
    });
    // [..] goes up and blanks the F5 field.
    host().steps("Enter").call([&] {
        EXPECT_EQ(verzeichnis(), "A:\\");
        EXPECT_EQ(seite(), (std::vector<std::string>{"[DRV]", "[ZZZ]", "", "", "", "", ""}));
        EXPECT_EQ(f5(), "            ");
        EXPECT_EQ(host().attr(56, 20), blau().windowNormal);
    });
    host().steps("Enter Down Enter").call([&] {
        EXPECT_EQ(verzeichnis(), "A:\\DRV\\SUB1");
        EXPECT_EQ(f5(), "F5=Auswählen");
    });
    // Up again: F5 still chooses the directory reached, which is no root.
    host().steps("Enter").call([&] {
        EXPECT_EQ(verzeichnis(), "A:\\DRV");
        EXPECT_EQ(f5(), "            ");
    });
    host().key("F5");
    EXPECT_EQ(quelle(), 1u);
    EXPECT_STREQ(installerState.sourcePath, "A:\\DRV");
    EXPECT_TRUE(markiert(ID_SOURCE_DIR));
    // The choice stays current: drive A:, its directory DRV.
    EXPECT_EQ(pc::dos_current_drive(), 0);
    EXPECT_EQ(dosVerzeichnis(), "A:\\DRV");
    EXPECT_EQ(windowCount, 0);

    // The next call starts where the drive's directory is now and goes on from there.
    host().call([&] { EXPECT_EQ(verzeichnis(), "A:\\DRV"); });
    host().steps("Down Down Enter F5");
    EXPECT_EQ(quelle(), 1u);
    EXPECT_STREQ(installerState.sourcePath, "A:\\DRV\\SUB2");
}

TEST_F(BrowserSessionTest, F5AtARootIsRefusedAndEntersTheHighlightedDirectory) {
    ordner("A/DRV/SUB1");
    diskette();
    host().key("F5").call([&] {
        EXPECT_EQ(titel(), "Quellverzeichnis wählen");
        EXPECT_EQ(verzeichnis(), "A:\\DRV");
        EXPECT_EQ(seite()[1], "[SUB1]");
    });
    host().key("F5");
    EXPECT_EQ(quelle(), 1u);
    EXPECT_STREQ(installerState.sourcePath, "A:\\DRV");
}

TEST_F(BrowserSessionTest, EscPutsTheSavedDriveAndDirectoryBackAndWithdrawsTheMarker) {
    ordner("A/DRV/SUB1");
    diskette();
    host().steps("Enter Down Enter").call([&] {
        EXPECT_EQ(verzeichnis(), "A:\\DRV\\SUB1");
        EXPECT_EQ(pc::dos_current_drive(), 0);
    });
    host().key("F5");
    ASSERT_EQ(quelle(), 1u);
    // Back on C:, which was current at start, before the next call.
    pc::dos_select_drive(2);
    ASSERT_EQ(dosVerzeichnis(), "C:\\TREIBER");
    host().steps("Enter Esc");
    abgebrochenBestaetigen();
    EXPECT_EQ(quelle(), 0u);
    EXPECT_STREQ(installerState.sourcePath, "C:\\TREIBER");
    EXPECT_FALSE(markiert(ID_SOURCE_DIR));
    EXPECT_EQ(pc::dos_current_drive(), 2);
    EXPECT_EQ(dosVerzeichnis(), "C:\\TREIBER");
    // DOS keeps A:'s own directory where the browser left it.
    EXPECT_EQ(dosVerzeichnis(1), "A:\\DRV");

    // On the drive that was current its directory comes back too.
    ordner("C/TREIBER/NEU");
    festplatte();
    host().steps("Down Enter").call([&] { EXPECT_EQ(verzeichnis(), "C:\\TREIBER\\NEU"); });
    host().key("Esc");
    abgebrochenBestaetigen();
    EXPECT_EQ(ziel(), 0u);
    EXPECT_STREQ(installerState.targetPath, "C:\\TREIBER");
    EXPECT_EQ(dosVerzeichnis(), "C:\\TREIBER");
}

TEST_F(BrowserSessionTest, ADisketteWithoutDirectoriesSaysSoAndTheSavedPlaceIsCurrentAgain) {
    datei("A/KALDO.DOK");
    datei("A/README.TXT");
    diskette();
    host().call([&] {
        EXPECT_TRUE(zeigt("Fehler! Auf der Diskette befinden sich"));
        EXPECT_TRUE(zeigt("keine Verzeichnisse mit Druckertreibern."));
        EXPECT_TRUE(zeigt("Fachhändler, der dann umgehend für"));
        // A warning: the notice's interior in warningBox, over the browser's window.
        EXPECT_EQ(windowCount, 2);
        EXPECT_EQ(host().attr(40, 12), blau().warningBox);
    });
    host().key("Enter");
    abgebrochenBestaetigen();
    EXPECT_EQ(quelle(), 0u);
    // The drive's directory with the mask appended.
    EXPECT_STREQ(installerState.sourcePath, "A:\\\\*.*");
    EXPECT_FALSE(markiert(ID_SOURCE_DIR));
    EXPECT_EQ(pc::dos_current_drive(), 2);
    EXPECT_EQ(dosVerzeichnis(), "C:\\TREIBER");
    EXPECT_EQ(windowCount, 0);
}

TEST_F(BrowserSessionTest, AnEmptyRootInTargetModeKeepsTheBrowserAtItsLevel) {
    fs::remove_all(pfad("C/TREIBER"));
    datei("C/AUTOEXEC.BAT");
    ASSERT_EQ(pc::dos_chdir("C:\\"), pc::kDosOk);
    festplatte();
    host().call([&] {
        EXPECT_EQ(titel(), "Zielverzeichnis wählen");
        EXPECT_EQ(host().row(24), kPromptZiel);
        EXPECT_EQ(verzeichnis(), "C:\\");
        EXPECT_EQ(seite(), std::vector<std::string>(7, ""));
        EXPECT_EQ(host().ch(65, 8), 0xC4);
        EXPECT_EQ(host().ch(67, 8), 0xC4);
    });
    host().steps("Enter F5 Down End").call([&] {
        EXPECT_EQ(windowCount, 1);
        EXPECT_EQ(titel(), "Zielverzeichnis wählen");
        EXPECT_EQ(verzeichnis(), "C:\\");
    });
    host().key("Esc");
    abgebrochenBestaetigen();
    EXPECT_EQ(ziel(), 0u);
    EXPECT_FALSE(markiert(ID_TARGET_DIR));
}

TEST_F(BrowserSessionTest, TheTargetBrowserChoosesADirectoryOnTheHardDisk) {
    ordner("C/TREIBER/NEU");
    festplatte();
    // It starts in the hard disk's current directory.
    host().call([&] {
        EXPECT_EQ(verzeichnis(), "C:\\TREIBER");
        EXPECT_EQ(seite()[1], "[NEU]");
    });
    host().steps("Down Enter F5");
    EXPECT_EQ(ziel(), 1u);
    EXPECT_STREQ(installerState.targetPath, "C:\\TREIBER\\NEU");
    EXPECT_TRUE(markiert(ID_TARGET_DIR));
    EXPECT_EQ(dosVerzeichnis(), "C:\\TREIBER\\NEU");
}

TEST_F(BrowserSessionTest, WithoutTheDriveChosenTheMenuItemsOnlyExplain) {
    int code = -1;
    host().steps("Alt+O q").call([&] {
        EXPECT_TRUE(zeigt("Hinweis! Bevor das Quellverzeichnis (aus dem die Treiber kopiert"));
        EXPECT_TRUE(zeigt("vermerkt. Erst dann kann das Quellverzeichnis gewählt werden."));
        EXPECT_EQ(windowCount, 1);
    });
    host().steps("Enter Alt+O z").call([&] {
        EXPECT_TRUE(zeigt("Hinweis! Bevor das Zielverzeichnis (in das die Treiber kopiert"));
        EXPECT_TRUE(zeigt("vermerkt. Erst dann kann das Zielverzeichnis gewählt werden."));
    });
    host().steps("Enter").ticks(0).call([&] {
        EXPECT_EQ(windowCount, 0);
        EXPECT_EQ(host().row(24), kStatusNormal);
    });
    EXPECT_TRUE(laeuftBisSkriptEnde(&code));
    EXPECT_FALSE(markiert(ID_SOURCE_DIR));
    EXPECT_FALSE(markiert(ID_TARGET_DIR));
}

TEST_F(BrowserSessionTest, TheMenuItemsRunTheBrowsersAndMarkTheirItems) {
    ordner("A/WORD5");
    ordner("C/TREIBER/WORD");
    diskette();
    festplatte();
    int code = -1;
    host().steps("Alt+O q").call([&] { EXPECT_EQ(titel(), "Quellverzeichnis wählen"); });
    host().steps("Enter F5 Alt+O z").call([&] { EXPECT_EQ(titel(), "Zielverzeichnis wählen"); });
    host().steps("Down Enter F5").ticks(0).call([&] {
        EXPECT_EQ(windowCount, 0);
        EXPECT_EQ(host().row(24), kStatusNormal);
    });
    EXPECT_TRUE(laeuftBisSkriptEnde(&code));
    EXPECT_STREQ(installerState.sourcePath, "A:\\WORD5");
    EXPECT_STREQ(installerState.targetPath, "C:\\TREIBER\\WORD");
    EXPECT_TRUE(markiert(ID_SOURCE_DIR));
    EXPECT_TRUE(markiert(ID_TARGET_DIR));
}

// ---------------------------------------------------------------------------------------------

TEST_F(BrowserSessionTest, TheKeysMoveTheBarAndScrollThePageOfTenEntries) {
    for (int i = 1; i <= 10; ++i)
        ordner("A/E" + std::to_string(100 + i));  // E101 ... E110
    diskette();
    const auto leer = std::string();
    const size_t vorher = toene();
    size_t toeneOben = 0;
    // Up at the first entry beeps and moves nothing.
    host().key("Up").call([&] {
        EXPECT_EQ(hell(), "[E101]");
        toeneOben = toene();
        EXPECT_EQ(toeneOben, vorher + 1);
    });
    // PgDn: the bar keeps the top row and the page starts with the eighth entry.
    host().key("PgDn").call([&] {
        EXPECT_EQ(balken(), 0);
        EXPECT_EQ(seite(),
                  (std::vector<std::string>{"[E108]", "[E109]", "[E110]", leer, leer, leer, leer}));
        EXPECT_EQ(host().ch(65, 8), 24);
        EXPECT_EQ(host().ch(67, 8), 25);
    });
    host().key("End").call([&] {
        EXPECT_EQ(hell(), "[E110]");
        EXPECT_EQ(host().ch(67, 8), 0xC4);
    });
    host().key("Down").call([&] { EXPECT_EQ(toene(), toeneOben + 1); });
    host().key("Home").call([&] {
        EXPECT_EQ(balken(), 0);
        EXPECT_EQ(seite()[0], "[E101]");
        EXPECT_EQ(seite()[6], "[E107]");
        EXPECT_EQ(host().ch(65, 8), 0xC4);
    });
    // Down to the last row, then one more: the page moves under the bar.
    host().steps("Down Down Down Down Down Down").call([&] {
        EXPECT_EQ(balken(), 6);
        EXPECT_EQ(hell(), "[E107]");
    });
    host().key("Down").call([&] {
        EXPECT_EQ(balken(), 6);
        EXPECT_EQ(hell(), "[E108]");
        EXPECT_EQ(seite()[0], "[E102]");
    });
    // PgUp past the top: the page starts at the first entry, the bar on the target's row.
    host().key("PgUp").call([&] {
        EXPECT_EQ(hell(), "[E101]");
        EXPECT_EQ(balken(), 0);
        EXPECT_EQ(seite()[0], "[E101]");
    });
    host().steps("Down Down PgDn").call([&] {
        EXPECT_EQ(hell(), "[E110]");
        EXPECT_EQ(balken(), 2);
        EXPECT_EQ(seite()[0], "[E108]");
    });
    host().key("PgUp").call([&] {
        EXPECT_EQ(hell(), "[E103]");
        EXPECT_EQ(balken(), 2);
        EXPECT_EQ(seite()[0], "[E101]");
    });
    // Keys without a meaning do nothing, not even beep.
    host().steps("Left Tab a").call([&] { EXPECT_EQ(hell(), "[E103]"); });
    host().key("Enter").call([&] { EXPECT_EQ(verzeichnis(), "A:\\E103"); });
    host().key("F5");
    EXPECT_EQ(quelle(), 1u);
    EXPECT_EQ(toene(), toeneOben + 1);
    EXPECT_STREQ(installerState.sourcePath, "A:\\E103");
}

TEST_F(BrowserSessionTest, TheArrowsStepOnceAndRepeatWhileHeldByTheClock) {
    for (int i = 0; i < 20; ++i)
        ordner("A/E" + std::to_string(100 + i));  // E100 ... E119
    diskette();
    host().steps("press:67,8").call([&] { EXPECT_EQ(hell(), "[E101]"); });
    host().ticks(5).call([&] { EXPECT_EQ(hell(), "[E101]"); });
    host().ticks(1).call([&] { EXPECT_EQ(hell(), "[E102]"); });
    host().ticks(1).call([&] { EXPECT_EQ(hell(), "[E103]"); });
    host().ticks(1).call([&] { EXPECT_EQ(hell(), "[E104]"); });
    host().steps("release:67,8 ticks:3").call([&] { EXPECT_EQ(hell(), "[E104]"); });
    host().steps("press:65,8").call([&] { EXPECT_EQ(hell(), "[E103]"); });
    host().ticks(6).call([&] { EXPECT_EQ(hell(), "[E102]"); });
    host().steps("release:65,8 ticks:3");
    // The box's frame beside the arrows is no arrow.
    host().steps("press:66,8 release:66,8 ticks:9").call([&] { EXPECT_EQ(hell(), "[E102]"); });
    // Held on the up arrow at the first entry: a beep for every step it cannot take.
    host().steps("Home press:65,8").ticks(6).call([&] { EXPECT_EQ(hell(), "[E100]"); });
    host().steps("release:65,8 Esc");
    abgebrochenBestaetigen();
    const size_t vorher = toene();
    EXPECT_EQ(quelle(), 0u);
    // Each beep takes two ticks, so a held arrow beeps again after each.
    EXPECT_GE(toene() - vorher, 2u);
}

TEST_F(BrowserSessionTest, ADoubleClickOnTheBarEntersAndTheButtonsAnswerClicks) {
    ordner("A/DRV/SUB1");
    ordner("A/EINS");
    ordner("A/ZWEI");
    diskette();
    // A click moves the bar; a second one within 6 ticks enters.
    host().steps("press:20,10 release:20,10").call([&] { EXPECT_EQ(hell(), "[EINS]"); });
    host().steps("ticks:5 press:20,10 release:20,10").call([&] {
        EXPECT_EQ(verzeichnis(), "A:\\EINS");
    });
    // The Eingabe button is Enter: [..] goes up.
    host().steps("press:15,20 release:15,20").call([&] { EXPECT_EQ(verzeichnis(), "A:\\"); });
    // 6 ticks are too late for a double click; a click on an empty row does nothing.
    host().steps("press:20,11 release:20,11 ticks:6 press:20,11 release:20,11").call([&] {
        EXPECT_EQ(verzeichnis(), "A:\\");
        EXPECT_EQ(hell(), "[ZWEI]");
    });
    // An arrow step is no first click: the bar right after it does not enter.
    host().steps("ticks:9 press:65,8 release:65,8 press:20,10 release:20,10").call([&] {
        EXPECT_EQ(verzeichnis(), "A:\\");
        EXPECT_EQ(hell(), "[EINS]");
    });
    // A row without an entry and the box's frame beside the rows take no click.
    host().steps("ticks:9 press:20,14 release:20,14 press:12,9 release:12,9").call([&] {
        EXPECT_EQ(hell(), "[EINS]");
    });
    // The F1 button and F1: the source help page; between the buttons nothing.
    host().steps("press:44,20 release:44,20").call([&] {
        EXPECT_EQ(trim(host().row(8, 12, 54)), "Hilfe für Auswahl des Quellverzeichnisses");
    });
    host().steps("Esc press:24,20 release:24,20 F1").call([&] {
        EXPECT_EQ(trim(host().row(8, 12, 54)), "Hilfe für Auswahl des Quellverzeichnisses");
    });
    host().key("Esc").call([&] {
        EXPECT_EQ(titel(), "Quellverzeichnis wählen");
        EXPECT_EQ(windowCount, 1);
    });
    // F5 as a click (refused at the root: into DRV), then a click on Esc=Abbruch.
    host().steps("Up press:60,20 release:60,20").call([&] { EXPECT_EQ(verzeichnis(), "A:\\DRV"); });
    host().steps("press:30,20 release:30,20");
    abgebrochenBestaetigen();
    EXPECT_EQ(quelle(), 0u);
    // The F5 click at A:\DRV chooses it.
    host().steps("press:60,20");
    EXPECT_EQ(quelle(), 1u);
    EXPECT_STREQ(installerState.sourcePath, "A:\\DRV");
}

TEST_F(BrowserSessionTest, TheTargetBrowsersHelpIsTheTargetPage) {
    festplatte();
    host().key("F1").call([&] {
        EXPECT_EQ(trim(host().row(8, 12, 54)), "Hilfe für Auswahl des Zielverzeichnisses");
    });
    host().steps("Esc Esc");
    abgebrochenBestaetigen();
    EXPECT_EQ(ziel(), 0u);
}

// Just after midnight the clock is below the double-click time: the first click is no double
// click however close to 0 it comes.
class BrowserAfterMidnightTest : public BrowserSessionTest {
  protected:
    BrowserAfterMidnightTest() : BrowserSessionTest(2) {}
};

TEST_F(BrowserAfterMidnightTest, TheFirstClickOnTheBarOnlySelects) {
    ordner("A/ALPHA/UNTER");
    ordner("A/BETA");
    ordner("A/GAMMA");
    diskette();
    host().steps("press:20,9 release:20,9").call([&] {
        EXPECT_EQ(verzeichnis(), "A:\\");
        EXPECT_EQ(hell(), "[ALPHA]");
    });
    host().steps("press:20,9 release:20,9").call([&] { EXPECT_EQ(verzeichnis(), "A:\\ALPHA"); });
    host().key("F5");
    EXPECT_EQ(quelle(), 1u);
}

// ---------------------------------------------------------------------------------------------

TEST_F(BrowserSessionTest, OnlyPlainDirectoriesAreListedAndLinksOnlyWithinTheDrive) {
    ordner("A/PLAIN");
    ordner("A/.versteckt");  // hidden: 12h
    datei("A/DATEI.TXT");
    ordner("A/ZIEL");
    fs::create_directory_symlink("ZIEL", pfad("A/INNEN"));
    ordner("DRAUSSEN");
    fs::create_directory_symlink(pfad("DRAUSSEN"), pfad("A/AUSSEN"));
    fs::create_directory_symlink("../DRAUSSEN", pfad("A/HINAUS"));
    diskette();
    host().call([&] {
        EXPECT_EQ(seite(),
                  (std::vector<std::string>{"[INNEN]", "[PLAIN]", "[ZIEL]", "", "", "", ""}));
    });
    host().steps("Enter F5");
    EXPECT_EQ(quelle(), 1u);
    EXPECT_STREQ(installerState.sourcePath, "A:\\INNEN");
    EXPECT_EQ(pc::dos_host_path(installerState.sourcePath), fs::canonical(pfad("A/ZIEL")).string());
}

TEST_F(BrowserSessionTest, TwoEntriesKeepTheDirectoryOrderThreeAreSortedBytewise) {
    // Two names that DOS gives in the order against the sort (the host's order decides).
    std::vector<std::string> zwei;
    for (int i = 0; i < 40 && zwei.empty(); ++i) {
        const std::string a = "A" + std::to_string(i), z = "Z" + std::to_string(i);
        ordner("A/" + a);
        ordner("A/" + z);
        const auto o = dosOrdnung("A:\\*.*");
        if (o == std::vector<std::string>{z, a}) {
            zwei = o;
        } else {
            fs::remove(pfad("A/" + a));
            fs::remove(pfad("A/" + z));
        }
    }
    ASSERT_EQ(zwei.size(), 2u) << "no pair of names came in the order against the sort";
    // Three: "[" and the name before the closing bracket is added, so AB sorts before ABC.
    for (const char* d : {"ABC", "A", "AB"})
        ordner(std::string("A/") + zwei[0] + "/" + d);
    diskette();
    host().call([&] {
        EXPECT_EQ(seite(), (std::vector<std::string>{"[" + zwei[0] + "]", "[" + zwei[1] + "]", "",
                                                     "", "", "", ""}));
    });
    host().key("Enter").call([&] {
        EXPECT_EQ(seite(), (std::vector<std::string>{"[..]", "[A]", "[AB]", "[ABC]", "", "", ""}));
    });
    host().key("Esc");
    abgebrochenBestaetigen();
    EXPECT_EQ(quelle(), 0u);
}

TEST_F(BrowserSessionTest, SixHundredDirectoriesFill512SlotsOrFewerWhenMemoryIsShort) {
    for (int i = 0; i < 600; ++i)
        ordner("A/V" + std::to_string(1000 + i));
    diskette();
    const auto ordnung = dosOrdnung("A:\\*.*");
    ASSERT_EQ(ordnung.size(), 600u);
    const auto pruefen = [&](std::size_t n) {
        listePruefen(erwarteteListe(ordnung, n), ordnung[n - 1]);
        host().key("Esc");
        abgebrochenBestaetigen();
    };
    pruefen(512);
    EXPECT_EQ(quelle(), 0u);
    // The first try at the list fails: 20 slots fewer.
    pruefen(492);
    const long bloecke = pc::mem_live_blocks();
    pc::mem_fail_nth(2);  // the window's record first, then the list
    EXPECT_EQ(quelle(), 0u);
    EXPECT_EQ(pc::mem_live_blocks(), bloecke);
}

TEST_F(BrowserSessionTest, A20000EntryFolderFillsTheSlots) {
    // Made by the system calls themselves: a test of the browser, not of the file system.
    const std::string gross = ordner("A/BIG").string() + "/";
    for (int i = 0; i < 10000; ++i) {
        ASSERT_EQ(::mkdir((gross + "D" + std::to_string(i)).c_str(), 0755), 0);
        const int fd = ::creat((gross + "F" + std::to_string(i) + ".TXT").c_str(), 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    diskette();
    const auto ordnung = dosOrdnung("A:\\BIG\\*.*");
    ASSERT_EQ(ordnung.size(), 10001u);  // with ".."
    host().key("Enter").call([&] { EXPECT_EQ(verzeichnis(), "A:\\BIG"); });
    listePruefen(erwarteteListe(ordnung, 512), ordnung[511]);
    host().key("F5");
    EXPECT_EQ(quelle(), 1u);
    EXPECT_STREQ(installerState.sourcePath, "A:\\BIG");
}

// ---------------------------------------------------------------------------------------------

TEST_F(BrowserSessionTest, FewerThan12SlotsOrNoWindowEndTheBrowserWithNothingLeftBehind) {
    ordner("A/DRV");
    diskette();
    festplatte();
    pc::dos_set_vector24(&fremderHandler);
    const long bloecke = pc::mem_live_blocks();
    const struct {
        const char* fall;
        void (*fehler)();
    } faelle[] = {
        {"no record", [] { pc::mem_fail_nth(1); }},
        {"no list of even 12 slots", [] { pc::mem_fail_from(2); }},
        {"no image to show the window", [] { pc::mem_fail_nth(3); }},
    };
    for (const auto& f : faelle) {
        f.fehler();
        EXPECT_EQ(DirectoryChooser(installerState.sourcePath, BrowseMode::Source), 2u) << f.fall;
        pc::mem_fail_nth(0);
        pc::mem_fail_from(0);
        EXPECT_EQ(windowCount, 0) << f.fall;
        EXPECT_EQ(pc::mem_live_blocks(), bloecke) << f.fall;
        EXPECT_EQ(pc::dos_get_vector24(), &fremderHandler) << f.fall;
        EXPECT_EQ(pc::dos_current_drive(), 2) << f.fall;
        EXPECT_EQ(dosVerzeichnis(), "C:\\TREIBER") << f.fall;
    }
    // Through the items: the source item says nothing, the target item that it was cancelled
    // (here with no memory for its notice either).
    pc::mem_fail_from(2);
    EXPECT_EQ(quelle(), 0u);
    EXPECT_EQ(ziel(), 0u);
    pc::mem_fail_from(0);
    EXPECT_EQ(windowCount, 0);
    EXPECT_EQ(pc::mem_live_blocks(), bloecke);
}

TEST_F(BrowserSessionTest, TheTargetItemSaysCancelledWhenTheBrowserCouldNotRun) {
    festplatte();
    pc::mem_fail_nth(1);
    host().call([&] { EXPECT_TRUE(zeigt(" Funktion wurde abgebrochen! ")); }).key("Enter");
    EXPECT_EQ(ziel(), 0u);
    EXPECT_FALSE(markiert(ID_TARGET_DIR));
}

TEST_F(BrowserSessionTest, TheDriveErrorDialogIsInForceWhileTheBrowserRunsAndThePreviousAfter) {
    ordner("A/DRV");
    diskette();
    pc::dos_set_vector24(&fremderHandler);
    handlerAufrufe = 0;
    host().call([&] { EXPECT_EQ(pc::dos_get_vector24(), &DriveErrorDialog); }).key("Esc");
    abgebrochenBestaetigen();
    EXPECT_EQ(quelle(), 0u);
    EXPECT_EQ(pc::dos_get_vector24(), &fremderHandler);
    host().steps("Enter F5");
    EXPECT_EQ(quelle(), 1u);
    EXPECT_EQ(pc::dos_get_vector24(), &fremderHandler);

    // Not ready once: the browser's dialog asks, not the handler in force before; Wiederholen
    // reads the drive.
    pc::dos_select_drive(2);
    pc::dos_fault_not_ready(0, 1);
    host().call([&] {
        EXPECT_EQ(trim(host().row(8, 12, 55)), "Systemfehler");
        EXPECT_EQ(host().row(11, 26, 40), "Lesen von Laufwerk A: ist nicht möglich.");
        EXPECT_EQ(pc::dos_get_vector24(), &DriveErrorDialog);
    });
    host().key("Enter").call([&] {
        EXPECT_EQ(titel(), "Quellverzeichnis wählen");
        EXPECT_EQ(verzeichnis(), "A:\\DRV");
    });
    host().key("F5");
    EXPECT_EQ(quelle(), 1u);
    EXPECT_EQ(handlerAufrufe, 0);
    EXPECT_EQ(pc::dos_get_vector24(), &fremderHandler);

    // Abbruch: the access fails and the browser ends; the drive and the vector as before.
    pc::dos_select_drive(2);
    pc::dos_fault_not_ready(0, 1);
    host().call([&] { EXPECT_EQ(trim(host().row(8, 12, 55)), "Systemfehler"); }).key("Esc");
    EXPECT_EQ(quelle(), 0u);
    EXPECT_EQ(windowCount, 0);
    EXPECT_EQ(handlerAufrufe, 0);
    EXPECT_EQ(pc::dos_get_vector24(), &fremderHandler);
    EXPECT_FALSE(markiert(ID_SOURCE_DIR));
    EXPECT_EQ(pc::dos_current_drive(), 2);
    pc::dos_set_vector24(nullptr);
}

TEST_F(BrowserSessionTest, AFloppyDriveWithoutItsFolderAsksAndGoesOnOnceTheFolderIsThere) {
    fs::remove_all(pfad("A"));
    diskette();
    festplatte();
    // Abbruch: the source item ends without a word, everything as before.
    host().call([&] {
        EXPECT_EQ(trim(host().row(8, 12, 55)), "Systemfehler");
        EXPECT_EQ(host().row(11, 26, 40), "Lesen von Laufwerk A: ist nicht möglich.");
    });
    host().key("Esc");
    EXPECT_EQ(quelle(), 0u);
    EXPECT_EQ(windowCount, 0);
    EXPECT_FALSE(markiert(ID_SOURCE_DIR));
    EXPECT_EQ(pc::dos_current_drive(), 2);
    EXPECT_EQ(dosVerzeichnis(), "C:\\TREIBER");
    // A click on "Esc=Abbruch" the same; the target item then says that it was cancelled.
    festplatte('A');
    host().steps("press:35,16 release:35,16");
    abgebrochenBestaetigen();
    EXPECT_EQ(ziel(), 0u);
    // Wiederholen before the folder is there asks again; once it is, the list appears.
    host().key("Enter").call([&] {
        EXPECT_EQ(trim(host().row(8, 12, 55)), "Systemfehler");
        ordner("A/WORD5");
    });
    host().key("Enter").call([&] {
        EXPECT_EQ(titel(), "Quellverzeichnis wählen");
        EXPECT_EQ(trim(eintrag(0)), "[WORD5]");
        EXPECT_EQ(beschreibung(0), "Microsoft Word Version 5");
    });
    host().steps("Enter F5");
    EXPECT_EQ(quelle(), 1u);
    EXPECT_STREQ(installerState.sourcePath, "A:\\WORD5");
}

TEST_F(BrowserSessionTest, ADisketteTakenOutWhileShownIsAskedForAndTheBrowserGoesOn) {
    ordner("A/DRV/SUB");
    diskette();
    // Taken out, then Enter: DOS asks; put back, Wiederholen, and the browser goes down.
    host().call([&] { fs::rename(pfad("A"), pfad("A.weg")); }).key("Enter").call([&] {
        EXPECT_EQ(trim(host().row(8, 12, 55)), "Systemfehler");
        fs::rename(pfad("A.weg"), pfad("A"));
    });
    host().key("Enter").call([&] {
        EXPECT_EQ(verzeichnis(), "A:\\DRV");
        EXPECT_EQ(seite()[1], "[SUB]");
    });
    // Taken out again: Abbruch ends the browser.
    host().call([&] { fs::rename(pfad("A"), pfad("A.weg")); }).key("Down").key("Enter");
    host().call([&] { EXPECT_EQ(trim(host().row(8, 12, 55)), "Systemfehler"); }).key("Esc");
    EXPECT_EQ(quelle(), 0u);
    EXPECT_EQ(windowCount, 0);
    EXPECT_EQ(pc::dos_current_drive(), 2);
    fs::rename(pfad("A.weg"), pfad("A"));
}

// ---------------------------------------------------------------------------------------------

TEST_F(BrowserSessionTest, TheCurrentDirectoryFieldShortensLongPathsAndStaysInTheWindow) {
    // 34 characters as they are, 35 and 40 shortened to the first three, "..." and the last.
    const std::string p34 = "VERZ0001/VERZ0002/VERZ0003/VERZ";
    ordner("A/" + p34 + "/LAST");
    ordner("A/VERZ0001/VERZ0002/VERZ0003/VERZ0/LAST/UNTEN");
    diskette();
    ASSERT_EQ(pc::dos_chdir("A:\\VERZ0001\\VERZ0002\\VERZ0003\\VERZ0\\LAST"), pc::kDosOk);
    ASSERT_EQ(dosVerzeichnis(1).size(), 40u);
    host().call([&] {
        EXPECT_EQ(verzeichnis(), "A:\\...\\LAST");
        // The field ends at the window's frame; the frame and the shadow stay.
        EXPECT_EQ(host().row(7, 70, 1), "│");
        EXPECT_EQ(host().attr(71, 7), schattenAttr);
        EXPECT_EQ(seite()[1], "[UNTEN]");
    });
    // Still usable: up to 35 characters, shortened too.
    host().key("Enter").call([&] {
        EXPECT_EQ(verzeichnis(), "A:\\...\\VERZ0");
        EXPECT_EQ(host().row(7, 35, 35), "A:\\...\\VERZ0" + std::string(23, ' '));
    });
    host().steps("Enter Down Enter").call([&] {
        ASSERT_EQ(dosVerzeichnis().size(), 34u);
        EXPECT_EQ(verzeichnis(), "A:\\VERZ0001\\VERZ0002\\VERZ0003\\VERZ");
    });
    // A shorter one after it leaves nothing of the longer one.
    host().steps("Down Enter").call([&] {
        EXPECT_EQ(host().row(7, 35, 35), "A:\\...\\LAST" + std::string(24, ' '));
    });
    host().key("F5");
    EXPECT_EQ(quelle(), 1u);
    EXPECT_STREQ(installerState.sourcePath, "A:\\VERZ0001\\VERZ0002\\VERZ0003\\VERZ\\LAST");
}

TEST_F(BrowserSessionTest, AStartDirectoryWithBracesIsListedAsItIs) {
    ordner("C/{X}/UNTER");
    festplatte();
    ASSERT_EQ(pc::dos_chdir("C:\\{X}"), pc::kDosOk);
    host().call([&] {
        EXPECT_EQ(verzeichnis(), "C:\\{X}");
        EXPECT_EQ(seite()[1], "[UNTER]");
    });
    host().key("F5");
    EXPECT_EQ(ziel(), 1u);
    EXPECT_STREQ(installerState.targetPath, "C:\\{X}");
}

TEST_F(BrowserSessionTest, HostNamesThatAreNoDosNamesAreChosenByTheirAliasesWhichLeadBack) {
    const std::vector<std::string> namen = {
        "Langer Ordnername", "klein",      "Grüße",
        "ungültig\xff\xfe",  "a;b",        "$(rm -rf x)",
        "an\"f\"ung",        "it's",       "back\\slash",
        "tab\tzeichen",      "\x01steuer", "viel.zu.viele.punkte",
    };
    for (const auto& n : namen)
        ordner("A/" + n);
    diskette();
    std::set<std::string> gefunden;
    for (std::size_t i = 0; i < namen.size(); ++i) {
        for (std::size_t k = 0; k < i; ++k)
            host().key("Down");
        host().steps("Enter F5");
        ASSERT_EQ(quelle(), 1u) << i;
        const std::string gewaehlt = installerState.sourcePath;
        // A DOS path: "A:\", then an 8.3 name in upper case.
        ASSERT_EQ(gewaehlt.substr(0, 3), "A:\\") << gewaehlt;
        const std::string name = gewaehlt.substr(3);
        const auto punkt = name.find('.');
        EXPECT_LE(name.substr(0, punkt).size(), 8u) << gewaehlt;
        if (punkt != std::string::npos) {
            EXPECT_LE(name.size() - punkt - 1, 3u) << gewaehlt;
        }
        for (const unsigned char c : name) {
            EXPECT_TRUE(c > 0x20 && !std::islower(c) &&
                        std::strchr("\"*+,/:;<=>?[\\]|", c) == nullptr)
                << gewaehlt;
        }
        // It leads back to one of the folders, each once.
        const std::string host = pc::dos_host_path(gewaehlt.c_str());
        EXPECT_EQ(fs::path(host).parent_path(), fs::canonical(pfad("A"))) << gewaehlt;
        EXPECT_TRUE(std::find(namen.begin(), namen.end(), fs::path(host).filename().string()) !=
                    namen.end())
            << gewaehlt;
        EXPECT_TRUE(gefunden.insert(host).second) << gewaehlt << " twice";
        ASSERT_EQ(pc::dos_chdir("A:\\"), pc::kDosOk);
    }
    EXPECT_EQ(gefunden.size(), namen.size());
}

// Runs call on a thread of its own without the capabilities that let root past permission
// bits, so that a folder's mode counts as for any user.
void ohneVorrecht(const std::function<void()>& call) {
    std::thread t([&] {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[2] = {};
        ASSERT_EQ(::syscall(SYS_capget, &header, data), 0);
        for (const int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH})
            data[cap / 32].effective &= ~(1u << (cap % 32));
        ASSERT_EQ(::syscall(SYS_capset, &header, data), 0);
        call();
    });
    t.join();
}

TEST_F(BrowserSessionTest, FoldersThatVanishOrBecomeUnreadableWhileShownEndTheBrowser) {
    ordner("A/DRV/SUB");
    ordner("A/ZZZ");
    diskette();
    festplatte();
    MnuMarker(MnuMarkerArg(MARKE_SETZEN, ID_SOURCE_DIR));
    // The highlighted folder goes away: entering it fails.
    host().call([&] { fs::remove_all(pfad("A/DRV")); }).key("Enter");
    EXPECT_EQ(quelle(), 0u);
    EXPECT_EQ(windowCount, 0);
    EXPECT_FALSE(markiert(ID_SOURCE_DIR));
    EXPECT_EQ(pc::dos_current_drive(), 2);
    EXPECT_EQ(dosVerzeichnis(), "C:\\TREIBER");

    // The folder shown goes away: F5 cannot choose it.
    ordner("A/DRV/SUB");
    host().steps("Down Enter").call([&] {
        EXPECT_EQ(verzeichnis(), "A:\\ZZZ");
        fs::remove_all(pfad("A/ZZZ"));
    });
    host().key("F5");
    EXPECT_EQ(quelle(), 0u);
    EXPECT_FALSE(markiert(ID_SOURCE_DIR));
    ASSERT_EQ(pc::dos_chdir("A:\\"), pc::kDosOk);

    // Unreadable while shown, for a user whose rights the folder's mode limits.
    for (const auto modus : {fs::perms::none, fs::perms(0111), fs::perms(0444)}) {
        host().call([&, modus] { fs::permissions(pfad("A/DRV"), modus); }).key("Enter");
        uint16_t ergebnis = 99;
        ohneVorrecht([&] { ergebnis = quelle(); });
        EXPECT_EQ(ergebnis, 0u);
        EXPECT_EQ(windowCount, 0);
        EXPECT_EQ(pc::dos_current_drive(), 2);
        fs::permissions(pfad("A/DRV"), fs::perms(0755));
    }
    // The target item after such an end says that it was cancelled.
    fs::permissions(pfad("C/TREIBER"), fs::perms::none);
    ordner("C/ANDERS");
    ASSERT_EQ(pc::dos_chdir("C:\\"), pc::kDosOk);
    host().steps("Down Enter").call([&] { EXPECT_TRUE(zeigt(" Funktion wurde abgebrochen! ")); });
    host().key("Enter");
    uint16_t ergebnis = 99;
    ohneVorrecht([&] { ergebnis = ziel(); });
    EXPECT_EQ(ergebnis, 0u);
    fs::permissions(pfad("C/TREIBER"), fs::perms(0755));
}

}  // namespace
