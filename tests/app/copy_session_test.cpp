// "Treiber kopieren" as the installer runs it on the script host: the missing choices run in
// their order, the decision over the driver's documentation, the archive run in a real
// pseudo-terminal with the two host paths it must get, the choices withdrawn afterwards, the
// end text and its key, and every notice of the copy.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/installer.h"
#include "app/installer_fixture.h"
#include "app/menus.h"
#include "input/pc_fixture.h"
#include "input/sound.h"
#include "menu/menu.h"
#include "menu/menu_session_util.h"
#include "platform/dos/dos.h"
#include "platform/pc/pc.h"
#include "platform/script/script_host.h"
#include "screen/winaktiv.h"
#include "tests/platform/dos/sfx_archive.h"
#include "tests/test_text.h"

namespace {

namespace fs = std::filesystem;
using namespace installer_test;

const std::string kStatusKopie =
    " [ESC] = Abbruch   [F8] = Info drucken auf LPT1  [EINGABE] = Treiber kopieren   ";
const std::string kEndeText = "Kopiervorgang beendet, bitte drücken Sie eine Taste.";
const std::string kFehlerText = "  Fehler beim Kopieren aufgetreten!  ";
const std::string kAbgebrochen = " Funktion wurde abgebrochen! ";
const std::string kVoraussetzung = "Hinweis! Bevor diese Funktion ausgeführt werden kann, müssen";
const std::string kKeineTreiberdatei =
    "Fehler! Im Quellverzeichnis ist keine Treiberdatei vorhanden!";
const std::string kZuLang = "Fehler! Die Befehlszeile zum Kopieren wäre zu lang!";

std::string trim(const std::string& s) {
    const auto a = s.find_first_not_of(' ');
    if (a == std::string::npos) return "";
    return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// Every file below a folder, relative to it.
std::set<std::string> dateienUnter(const fs::path& wurzel) {
    std::set<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(wurzel))
        out.insert(fs::relative(e.path(), wurzel).string());
    return out;
}

// The first directory DOS lists under the pattern other than ".", ".." and the one named.
std::string ordnerName(const char* muster, const std::string& ausser) {
    pc::DosFind f;
    for (uint16_t e = pc::dos_find_first(muster, 0x10, &f); e == pc::kDosOk;
         e = pc::dos_find_next(&f)) {
        const std::string name = f.name;
        if ((f.attrib & 0x10) != 0 && name != "." && name != ".." && name != ausser) return name;
    }
    return "";
}

// Drives A: and C: in a fresh temporary folder and a folder beside them for what the test's
// archives report.
struct Ordner {
    fs::path wurzel;
    Ordner() {
        std::string vorlage = (fs::temp_directory_path() / "kaldo-copy-XXXXXX").string();
        wurzel = ::mkdtemp(vorlage.data());
        for (const char* d : {"A", "C/TREIBER", "bericht"})
            fs::create_directories(wurzel / d);
    }
    ~Ordner() {
        std::error_code ec;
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

class CopySessionTest : public ::testing::Test {
  protected:
    CopySessionTest() : pc_(ordner_.config()) {
        i_WinNeustart();
        eingabeNeustart();
        starten(pc_.host, "C:\\INSTALL.EXE");
    }
    ~CopySessionTest() override {
        eingabeNeustart();
        i_WinNeustart();
    }

    pc::ScriptHost& host() { return pc_.host; }
    fs::path pfad(const std::string& rel) const { return ordner_.wurzel / rel; }
    fs::path bericht() const { return pfad("bericht/argv"); }

    // A driver directory on A: with its documentation of n lines "Zeile 1" ...
    void dokumentation(const std::string& verzeichnis, int n) {
        fs::create_directories(pfad("A/" + verzeichnis));
        std::ofstream out(pfad("A/" + verzeichnis + "/" + verzeichnis + ".DOK"));
        for (int i = 1; i <= n; ++i)
            out << "Zeile " << i << "\n";
    }
    // Its archive: a shell script that writes its arguments, one a line, into the report, a
    // file into the directory it is given, and a line on the screen.
    void archiv(const std::string& host_pfad) {
        fs::create_directories(fs::path(host_pfad).parent_path());
        std::ofstream out(host_pfad);
        out << "#!/bin/sh\n"
            << "printf '%s\\n' \"$@\" > '" << bericht().string() << "'\n"
            << "mkdir -p \"$1\" && printf 'Treiber\\n' > \"$1/TREIBER.DRV\"\n"
            << "printf 'Entpacke TREIBER.DRV\\n'\n";
        out.close();
        fs::permissions(host_pfad, fs::perms(0755));
    }
    static bool markiert(uint16_t item) {
        return MnuMarker(MnuMarkerArg(MARKE_ABFRAGEN, item)) != 0;
    }
    std::vector<bool> marker() {
        return {markiert(ID_FLOPPY), markiert(ID_HARD_DISK), markiert(ID_SOURCE_DIR),
                markiert(ID_TARGET_DIR), markiert(ID_COPY_DRIVER)};
    }
    bool zeigt(const std::string& text) { return host().screen().find(text) != std::string::npos; }
    // The first line of the documentation window's page.
    std::string oben() { return trim(host().row(2, 1, 78)); }
    // A notice on the screen, confirmed with Enter.
    void hinweis(const std::string& text) {
        host().call([this, text] { EXPECT_TRUE(zeigt(text)) << text; }).key("Enter");
    }

    Ordner ordner_;
    Maschine pc_;
};

// ---------------------------------------------------------------------------------------------

TEST_F(CopySessionTest, WithAllChoicesEnterRunsTheArchiveWithBothHostPaths) {
    dokumentation("WP51", 30);
    archiv(pfad("A/WP51/WP51.EXE"));
    alleGewaehlt("A:\\WP51", "C:\\TREIBER");
    int code = -1;
    host().steps("Alt+D t").call([&] {
        EXPECT_EQ(host().row(24), kStatusKopie);
        EXPECT_EQ(oben(), "Zeile 1");
        EXPECT_NE(host().row(1).find("A:\\WP51\\WP51.DOK"), std::string::npos) << host().row(1);
        EXPECT_TRUE(markiert(ID_COPY_DRIVER));
    });
    // The archive's line from row 2 on, the end text after it; the picture underneath stays
    // where nothing was written.
    host().key("Enter").call([&] {
        EXPECT_EQ(host().row(2, 0, 21), "Entpacke TREIBER.DRV█");
        EXPECT_TRUE(zeigt(kEndeText));
        EXPECT_EQ(host().row(0).substr(2, 15), "Datei  Optionen");
        EXPECT_EQ(test_text::file_bytes(bericht()), pfad("C/TREIBER").string() + "\n");
        EXPECT_EQ(test_text::file_bytes(pfad("C/TREIBER/TREIBER.DRV")), "Treiber\n");
    });
    // The key that ends the end text is the main loop's: F9 opens the key help page over the
    // restored desktop.
    host().key("F9").call([&] {
        EXPECT_FALSE(zeigt(kEndeText));
        EXPECT_TRUE(zeigt("Hilfe für Tastenbelegung"));
    });
    host().key("Esc").call([&] { EXPECT_EQ(host().row(24), kStatusNormal); });
    EXPECT_TRUE(laeuftBisSkriptEnde(&code));
    // Only the floppy choice stays; the hard disk's item has lost its letter.
    EXPECT_EQ(marker(), (std::vector<bool>{true, false, false, false, false}));
    EXPECT_EQ(std::string(itemTextHardDisk).substr(DRIVE_TEXT_POSITION, 2), "  ");
    EXPECT_EQ(pc::dos_current_drive(), 2);  // the target drive
    char cwd[80] = {};
    ASSERT_EQ(pc::dos_get_cwd(1, cwd, sizeof cwd), pc::kDosOk);
    EXPECT_STREQ(cwd, "A:\\WP51");
}

TEST_F(CopySessionTest, WithoutChoicesTheFourDialogsRunInTheirOrder) {
    dokumentation("WP51", 3);
    archiv(pfad("A/WP51/WP51.EXE"));
    int code = -1;
    host().steps("Alt+D t").call([&] { EXPECT_TRUE(zeigt("Diskettenlaufwerk wählen")); });
    host().key("Enter").call([&] { EXPECT_TRUE(zeigt("Festplattenlaufwerk wählen")); });
    host().key("Enter").call([&] { EXPECT_TRUE(zeigt("Quellverzeichnis wählen")); });
    host().steps("Enter F5").call([&] { EXPECT_TRUE(zeigt("Zielverzeichnis wählen")); });
    // The hard disk's current directory, C:\TREIBER, is where the target browser starts.
    host().steps("F5").call([&] {
        EXPECT_EQ(host().row(24), kStatusKopie);
        EXPECT_EQ(oben(), "Zeile 1");
        EXPECT_STREQ(installerState.sourcePath, "A:\\WP51");
        EXPECT_STREQ(installerState.targetPath, "C:\\TREIBER");
    });
    host().steps("Enter").call([&] { EXPECT_TRUE(zeigt(kEndeText)); }).key("Esc");
    EXPECT_TRUE(laeuftBisSkriptEnde(&code));
    EXPECT_EQ(test_text::file_bytes(pfad("C/TREIBER/TREIBER.DRV")), "Treiber\n");
}

// A cancel in any of the four dialogs ends the command after that dialog's notice and the
// notice on what must be chosen first; the choices made so far stay.
TEST_F(CopySessionTest, ACancelledChoiceEndsTheCommandWithBothNotices) {
    dokumentation("WP51", 3);
    struct Fall {
        const char* schritte;  // up to the cancelled dialog, which Esc then cancels
        std::vector<bool> danach;
    };
    const std::vector<Fall> faelle = {
        {"", {false, false, false, false, false}},
        {"Enter", {true, false, false, false, false}},
        {"Enter Enter", {true, true, false, false, false}},
        {"Enter Enter Enter F5", {true, true, true, false, false}},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.schritte);
        for (uint16_t item : {ID_FLOPPY, ID_HARD_DISK, ID_SOURCE_DIR, ID_TARGET_DIR})
            MnuMarker(MnuMarkerArg(MARKE_LOESCHEN, item));
        int code = -1;
        host().steps("Alt+D t");
        if (*f.schritte) host().steps(f.schritte);
        host().key("Esc");
        hinweis(kAbgebrochen);
        hinweis(kVoraussetzung);
        host().ticks(0).call([&] {
            EXPECT_EQ(host().row(24), kStatusNormal);
            EXPECT_FALSE(fs::exists(pfad("C/TREIBER/TREIBER.DRV")));
        });
        EXPECT_TRUE(laeuftBisSkriptEnde(&code));
        EXPECT_EQ(marker(), f.danach);
    }
}

TEST_F(CopySessionTest, EscInTheDecisionCancelsAndKeepsTheChoices) {
    dokumentation("WP51", 3);
    archiv(pfad("A/WP51/WP51.EXE"));
    alleGewaehlt("A:\\WP51", "C:\\TREIBER");
    int code = -1;
    host().steps("Alt+D t Esc");
    hinweis(kAbgebrochen);
    host().ticks(0).call([&] { EXPECT_EQ(host().row(24), kStatusNormal); });
    EXPECT_TRUE(laeuftBisSkriptEnde(&code));
    EXPECT_EQ(marker(), (std::vector<bool>{true, true, true, true, false}));
    EXPECT_FALSE(fs::exists(bericht()));
}

// A source directory without documentation, and none shown before: the viewer's notice, then
// its attempt to load the empty path fails, and the command ends without a copy or a further
// notice.
TEST_F(CopySessionTest, WithoutDocumentationTheCommandEndsAfterTheViewersNotices) {
    archiv(pfad("A/WP51/WP51.EXE"));
    alleGewaehlt("A:\\WP51", "C:\\TREIBER");
    int code = -1;
    host().steps("Alt+D t");
    hinweis("Fehler! Im Quellverzeichnis ist keine Informationsdatei vorhanden!");
    hinweis(" Die Datei konnte nicht");
    host().ticks(0).call([&] {
        EXPECT_EQ(host().row(24), kStatusNormal);
        EXPECT_FALSE(zeigt(kAbgebrochen));
    });
    EXPECT_TRUE(laeuftBisSkriptEnde(&code));
    EXPECT_EQ(marker(), (std::vector<bool>{true, true, true, true, false}));
    EXPECT_FALSE(fs::exists(bericht()));
}

// The decision hands every event to the viewer: keys scroll, and a press held on the down
// arrow repeats by the clock (6 ticks, then every tick); F8 prints and the decision goes on.
TEST_F(CopySessionTest, TheDecisionScrollsAndRepeatsAHeldArrowByTheClock) {
    dokumentation("WP51", 60);
    archiv(pfad("A/WP51/WP51.EXE"));
    alleGewaehlt("A:\\WP51", "C:\\TREIBER");
    int code = -1;
    host().steps("Alt+D t Down").call([&] { EXPECT_EQ(oben(), "Zeile 2"); });
    host().steps("press:76,1").call([&] { EXPECT_EQ(oben(), "Zeile 3"); });
    host().ticks(5).call([&] { EXPECT_EQ(oben(), "Zeile 3"); });
    host().ticks(1).call([&] { EXPECT_EQ(oben(), "Zeile 4"); });
    host().ticks(1).call([&] { EXPECT_EQ(oben(), "Zeile 5"); });
    host().steps("release:76,1").ticks(8).call([&] { EXPECT_EQ(oben(), "Zeile 5"); });
    host().steps("PgUp").call([&] {
        EXPECT_EQ(oben(), "Zeile 1");
        EXPECT_EQ(host().row(24), kStatusKopie);
    });
    host().steps("Esc Enter");
    EXPECT_TRUE(laeuftBisSkriptEnde(&code));
    EXPECT_FALSE(fs::exists(bericht()));
}

// Names that a shell would take apart reach the archive as two plain arguments; nothing else
// runs, so no file appears that the archive did not write.
TEST_F(CopySessionTest, HostNamesWithShellCharactersReachTheArchiveAsTheyAre) {
    const std::string quelle = "tr;ei $(touch PWNED)&b|`touch PWNED2`'\"";
    const std::string ziel = "zi el;$(touch PWNED3)\nneu";
    fs::create_directories(pfad("A/" + quelle));
    std::ofstream(pfad("A/" + quelle + "/INFO.DOK")) << "Zeile 1\n";
    archiv(pfad("A/" + quelle + "/SETUP.EXE"));
    fs::create_directories(pfad("C/" + ziel));
    // The DOS names of both folders: their aliases.
    const std::string quelleDos = "A:\\" + ordnerName("A:\\*.*", "");
    const std::string zielDos = "C:\\" + ordnerName("C:\\*.*", "TREIBER");
    ASSERT_NE(zielDos, "C:\\");
    alleGewaehlt(quelleDos.c_str(), zielDos.c_str());
    const auto vorher = dateienUnter(ordner_.wurzel);
    int code = -1;
    host().steps("Alt+D t Enter").call([&] { EXPECT_TRUE(zeigt(kEndeText)); }).key("Esc");
    EXPECT_TRUE(laeuftBisSkriptEnde(&code));
    EXPECT_EQ(test_text::file_bytes(bericht()), pfad("C/" + ziel).string() + "\n");
    auto nachher = dateienUnter(ordner_.wurzel);
    for (const std::string& d : vorher)
        nachher.erase(d);
    EXPECT_EQ(nachher, (std::set<std::string>{"bericht/argv", "C/" + ziel + "/TREIBER.DRV"}));
}

// What keeps the archive from running: each with its notice, the choices kept.
TEST_F(CopySessionTest, NoArchiveOrARootSourceRunNothing) {
    struct Fall {
        const char* name;
        std::string quelle, ziel;
        std::string hinweis;
    };
    dokumentation("LEER", 3);
    fs::create_directories(pfad("A/WP51"));
    std::ofstream(pfad("A/KALDO.DOK")) << "Zeile 1\n";
    archiv(pfad("A/ROOT.EXE"));
    archiv(pfad("A/WP51/WP51.EXE"));
    std::ofstream(pfad("A/WP51/WP51.DOK")) << "Zeile 1\n";
    const std::vector<Fall> faelle = {
        {"no archive", "A:\\LEER", "C:\\TREIBER", kKeineTreiberdatei},
        {"a root as source", "A:\\", "C:\\TREIBER", kKeineTreiberdatei},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        alleGewaehlt(f.quelle.c_str(), f.ziel.c_str());
        int code = -1;
        host().steps("Alt+D t Enter");
        hinweis(f.hinweis);
        host().ticks(0).call([&] { EXPECT_EQ(host().row(24), kStatusNormal); });
        EXPECT_TRUE(laeuftBisSkriptEnde(&code));
        EXPECT_EQ(marker(), (std::vector<bool>{true, true, true, true, false}));
        EXPECT_FALSE(fs::exists(bericht()));
    }
}

// Paths of 56 characters on both sides and an archive of 12 give a line of 127, which runs; one
// more character in the target path and the line is refused before anything runs.
TEST_F(CopySessionTest, ALineOf127RunsOneOf128IsRefused) {
    std::string tief;
    for (int i = 0; i < 6; ++i)
        tief += "/VERZEICH";
    const std::string kurz = tief.substr(0, tief.size() - 9) + "/VERZEIC.X";
    fs::create_directories(pfad("A" + tief));
    // A short name keeps the documentation's path within its 64 characters.
    std::ofstream(pfad("A" + tief + "/I.DOK")) << "Zeile 1\n";
    archiv(pfad("A" + tief + "/VERZEICH.EXE"));
    fs::create_directories(pfad("C" + tief));
    fs::create_directories(pfad("C" + kurz));
    auto dos = [](char laufwerk, std::string p) {
        for (char& c : p)
            if (c == '/') c = '\\';
        return std::string(1, laufwerk) + ":" + p;
    };
    const std::string quelle = dos('A', tief);
    ASSERT_EQ(quelle.size(), 56u);
    for (const std::string& ziel : {dos('C', tief), dos('C', kurz)}) {
        SCOPED_TRACE(ziel);
        const bool passt = quelle.size() + 1 + 12 + 2 + ziel.size() <= 127;
        fs::remove(bericht());
        alleGewaehlt(quelle.c_str(), ziel.c_str());
        int code = -1;
        host().steps("Alt+D t Enter");
        if (passt) {
            host().call([&] { EXPECT_TRUE(zeigt(kEndeText)); }).key("Esc");
        } else {
            hinweis(kZuLang);
        }
        host().ticks(0).call([&] { EXPECT_EQ(host().row(24), kStatusNormal); });
        EXPECT_TRUE(laeuftBisSkriptEnde(&code));
        EXPECT_EQ(fs::exists(bericht()), passt);
        if (passt) {
            EXPECT_EQ(test_text::file_bytes(bericht()), pfad("C" + tief).string() + "\n");
        }
        EXPECT_EQ(marker()[3], !passt);  // a run withdraws the target choice
    }
}

// Without COMSPEC the interpreter cannot start: the error line, the tone, the end text; the
// choices stay for another try.
TEST_F(CopySessionTest, AnInterpreterThatDoesNotStartKeepsTheChoices) {
    dokumentation("WP51", 3);
    archiv(pfad("A/WP51/WP51.EXE"));
    alleGewaehlt("A:\\WP51", "C:\\TREIBER");
    ASSERT_TRUE(pc::dos_putenv("COMSPEC="));
    int code = -1;
    const std::size_t toene = toeneGestartet();
    host().steps("Alt+D t Enter").call([&] {
        // Written over the picture from the cursor; the rest of the row stays as it was.
        EXPECT_EQ(host().row(2, 0, static_cast<int>(kFehlerText.size())), kFehlerText);
        EXPECT_TRUE(zeigt(kEndeText));
        EXPECT_GT(toeneGestartet(), toene);
    });
    host().key("Esc");
    EXPECT_TRUE(laeuftBisSkriptEnde(&code));
    EXPECT_EQ(marker(), (std::vector<bool>{true, true, true, true, false}));
    EXPECT_FALSE(fs::exists(bericht()));
}

// The sample diskette's DOS self-extractor: the copy unpacks its ZIP into the target with a
// line a file; the files are the diskette's sources as DOS reads them (code page 437, CR LF).
TEST_F(CopySessionTest, TheSampleDisketteSelfExtractorUnpacksItsFiles) {
    fs::copy(fs::path(KALDO_SOURCE_DIR) / "share/diskette/WORD55", pfad("A/WORD55"));
    alleGewaehlt("A:\\WORD55", "C:\\TREIBER");
    int code = -1;
    host().steps("Alt+D t").call([&] { EXPECT_EQ(oben().rfind("┌────", 0), 0u); });
    host().key("Enter").call([&] {
        EXPECT_TRUE(zeigt("Inflating: KLD24.PRD")) << host().screen();
        EXPECT_TRUE(zeigt("3 Datei(en) entpackt"));
        EXPECT_TRUE(zeigt(kEndeText));
    });
    host().key("Esc");
    EXPECT_TRUE(laeuftBisSkriptEnde(&code));
    for (const char* name : {"KLD24.PRD", "KLDLP8.PRD", "LIESMICH.TXT"}) {
        SCOPED_TRACE(name);
        const fs::path quelle = fs::path(KALDO_SOURCE_DIR) / "tools/diskette/WORD55/files" / name;
        const std::string befehl =
            "iconv -f UTF-8 -t CP437 '" + quelle.string() + "' | sed 's/$/\\r/'";
        const std::string erwartet = test_text::command_output(befehl);
        ASSERT_FALSE(erwartet.empty());
        EXPECT_EQ(test_text::file_bytes(pfad(std::string("C/TREIBER/") + name)), erwartet);
    }
}

// A self-extractor through the copy. While its long entry is written the screen shows the
// entry's line, and a key typed then is the one the end text takes: the user has seen the
// progress. An entry that fails leaves the driver installed before as it was.
TEST_F(CopySessionTest, TheSelfExtractorShowsItsProgressAndKeepsTheInstalledDriver) {
    dokumentation("DRV", 3);
    const std::string gross = sfx_test::noise(4 << 20);
    // DRV.BIN gives more than its header says.
    const std::string archiv = sfx_test::zip_exe(
        {{"GROSS.BIN", gross, false}, {"DRV.BIN", "NEUE VERSION", false, 0, false, 3}});
    std::ofstream(pfad("A/DRV/DRV.EXE"), std::ios::binary) << archiv;
    std::ofstream(pfad("C/TREIBER/DRV.BIN"), std::ios::binary) << "OLD INSTALLED VERSION";
    alleGewaehlt("A:\\DRV", "C:\\TREIBER");
    int code = -1;
    bool geschrieben = true;
    host().steps("Alt+D t Enter");
    host()
        .child_call([&] {
            EXPECT_EQ(host().row(2, 0, 20), "Extracting: GROSS.BI");
            EXPECT_FALSE(zeigt(kEndeText));
            geschrieben = fs::exists(pfad("C/TREIBER/GROSS.BIN"));
        })
        .child_key("F9");
    // The end text has taken F9: the main loop opens the key help page over the desktop.
    host().call([&] {
        EXPECT_FALSE(zeigt(kEndeText));
        EXPECT_TRUE(zeigt("Hilfe für Tastenbelegung"));
    });
    host().key("Esc");
    EXPECT_TRUE(laeuftBisSkriptEnde(&code));
    EXPECT_FALSE(geschrieben);
    EXPECT_EQ(test_text::file_bytes(pfad("C/TREIBER/GROSS.BIN")), gross);
    EXPECT_EQ(test_text::file_bytes(pfad("C/TREIBER/DRV.BIN")), "OLD INSTALLED VERSION");
    EXPECT_EQ(dateienUnter(pfad("C/TREIBER")), (std::set<std::string>{"GROSS.BIN", "DRV.BIN"}));
}

}  // namespace
