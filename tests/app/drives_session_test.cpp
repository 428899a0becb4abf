// Choosing the floppy drive and the hard disk as a user does it from the "Optionen" menu: the
// drives offered for each drive map, keys, clicks, help, accept and cancel, the menu texts and
// markers afterwards, the empty dialog and the dialog that cannot be shown.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/drives.h"
#include "app/installer.h"
#include "app/installer_fixture.h"
#include "app/menus.h"
#include "input/sound.h"
#include "menu/menu.h"
#include "menu/menu_session_util.h"
#include "platform/pc/cp437.h"
#include "platform/pc/memory.h"
#include "platform/pc/pc.h"
#include "platform/script/script_host.h"
#include "screen/palette.h"
#include "screen/winaktiv.h"
#include "system/services.h"

namespace {

namespace fs = std::filesystem;

const std::string kPromptDiskette =
    "Bitte wählen Sie das Diskettenlaufwerk aus, von dem kopiert werden soll         ";
const std::string kPromptFestplatte =
    "Bitte wählen Sie die Festplatte aus, auf die kopiert werden soll                ";
const std::string kKnoepfe = "<─┘=Eingabe   Esc=Abbruch   F1=Hilfe";
const std::string kAbgebrochen = " Funktion wurde abgebrochen! ";

std::string trim(const std::string& s) {
    const auto a = s.find_first_not_of(' ');
    if (a == std::string::npos) return "";
    return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// The first n characters of a UTF-8 text of code page 437 characters.
std::string anfang(const std::string& s, int n) {
    return pc::cp437_to_utf8(pc::utf8_to_cp437(s).substr(0, n));
}

// A text made of a prefix and blanks only.
bool nurLeer(const char* text, const char* prefix) {
    const std::string t = text;
    if (t.rfind(prefix, 0) != 0 || t.size() <= std::strlen(prefix)) return false;
    return t.find_first_not_of(' ', std::strlen(prefix)) == std::string::npos;
}

// A drive map of the letters given, each a folder in a fresh temporary folder; C: holds
// TREIBER, the start directory.
struct Laufwerksordner {
    fs::path wurzel;
    Laufwerksordner() {
        std::string vorlage = (fs::temp_directory_path() / "kaldo-drives-XXXXXX").string();
        wurzel = ::mkdtemp(vorlage.data());
    }
    ~Laufwerksordner() { fs::remove_all(wurzel); }
    pc::Config config(const std::string& buchstaben) const {
        pc::Config c;
        for (const char b : buchstaben) {
            const fs::path ordner = wurzel / std::string(1, b);
            fs::create_directories(b == 'C' ? ordner / "TREIBER" : ordner);
            c.drives[b - 'A'] = ordner.string();
        }
        c.start = "C:\\TREIBER";
        return c;
    }
};

// The item texts are the menu table's own storage: every run starts from the program's.
void itemTexteNeu() {
    std::strcpy(itemTextFloppy, "#Diskette          ");
    std::strcpy(itemTextHardDisk, "#Festplatte        ");
}

class DrivesSessionTest : public ::testing::Test {
  protected:
    ~DrivesSessionTest() override {
        eingabeNeustart();
        pc::mem_fail_nth(0);
        warnAktiv = 1;
        itemTexteNeu();
    }
    // The installer started on that drive map, the opening screens closed.
    void hochfahren(const std::string& laufwerke) {
        i_WinNeustart();
        pc_.reset();
        itemTexteNeu();
        pc_ = std::make_unique<Maschine>(ordner_.config(laufwerke));
        eingabeNeustart();
        warnAktiv = 1;
        installer_test::starten(host(), "C:\\INSTALL.EXE");
        laufen();
        pc::tone_log_clear();
    }
    pc::ScriptHost& host() { return pc_->host; }
    void laufen() {
        int code = -1;
        EXPECT_TRUE(installer_test::laeuftBisSkriptEnde(&code));
        EXPECT_EQ(code, -1);
    }

    std::string titel() { return trim(host().row(6, 10, 40)); }
    // The entries as the dialog shows them, "|" between them: from row 8 down to the
    // separator, the left one at column 19, the right one at column 30.
    std::string eintraege() {
        std::string out;
        for (int y = 8; y < 24 && host().ch(10, y) != 0xC4; ++y) {
            for (int x : {19, 30}) {
                const std::string e = host().row(y, x, 6);
                if (e == "      ") continue;
                if (!out.empty()) out += "|";
                out += e;
            }
        }
        return out;
    }
    // The letter of the entry that carries the marker, or 0.
    char gewaehlt() {
        char letter = 0;
        for (int y = 8; y < 24 && host().ch(10, y) != 0xC4; ++y) {
            for (int x : {19, 30}) {
                if (host().ch(x + 1, y) == 251) letter = static_cast<char>(host().ch(x + 4, y));
            }
        }
        return letter;
    }
    static bool markiert(uint16_t item) {
        return MnuMarker(MnuMarkerArg(MARKE_ABFRAGEN, item)) == 1;
    }
    void hauptschirm() {
        EXPECT_EQ(windowCount, 0);
        EXPECT_EQ(host().row(24), installer_test::kStatusNormal);
    }
    void abbruchHinweis() {
        EXPECT_EQ(windowCount, 1);
        EXPECT_EQ(host().row(11, 25, 29), kAbgebrochen);
    }

    Laufwerksordner ordner_;
    std::unique_ptr<Maschine> pc_;
};

TEST_F(DrivesSessionTest, TheFloppyDialogChoosesByKeysAndTheMenuShowsTheDrive) {
    hochfahren("ABC");
    const Palette& p = paletteTabelle[PAL_BLAU];
    const std::string leiste = host().row(0);
    host().steps("Alt+O d").call([&] {
        ASSERT_EQ(windowCount, 1);
        // Two drives: one entry row, 42 x 7 at (9, 5), buttons on row 10.
        EXPECT_EQ(host().ch(9, 5), 0xDA);
        EXPECT_EQ(host().ch(50, 5), 0xBF);
        EXPECT_EQ(host().ch(9, 11), 0xC0);
        EXPECT_EQ(host().ch(50, 11), 0xD9);
        EXPECT_EQ(titel(), "Diskettenlaufwerk wählen");
        EXPECT_EQ(eintraege(), "(√) A:|( ) B:");
        EXPECT_EQ(host().attr(23, 8), p.dialogHotkey);
        EXPECT_EQ(host().attr(34, 8), p.dialogHotkey);
        EXPECT_EQ(host().attr(19, 8), p.windowNormal);
        EXPECT_EQ(host().attr(25, 8), p.windowNormal);
        EXPECT_EQ(host().row(10, 12, 36), kKnoepfe);
        // The prompt from column 1: its first 79 characters fit.
        EXPECT_EQ(host().row(24, 1, 79), anfang(kPromptDiskette, 79));
    });
    host().key("Down").call([&] { EXPECT_EQ(eintraege(), "( ) A:|(√) B:"); });
    // A change draws frame, title and letters again; the bar line is drawn anew on accepting.
    host().call([&] {
        VidSetzeZelle(20, 6, 'x', 0x4E);
        VidSetzeAttr(23, 8, 0x4E);
        VidSchreibe(0, 0, "xxxxxxxxxxxx");
    });
    host().key("Up").call([&] {
        EXPECT_EQ(eintraege(), "(√) A:|( ) B:");
        EXPECT_EQ(titel(), "Diskettenlaufwerk wählen");
        EXPECT_EQ(host().attr(20, 6), p.dialogTitle);
        EXPECT_EQ(host().attr(23, 8), p.dialogHotkey);
    });
    host().steps("Down Enter").ticks(0).call([&] {
        hauptschirm();
        EXPECT_EQ(host().row(0), leiste);
        EXPECT_STREQ(itemTextFloppy, ("#Diskette" + std::string(7, ' ') + "B:").c_str());
        EXPECT_TRUE(markiert(ID_FLOPPY));
        EXPECT_FALSE(markiert(ID_HARD_DISK));
        EXPECT_EQ(installerState.floppyIndex, 1);
    });
    host().key("Alt+O").call([&] { EXPECT_EQ(host().row(2, 8, 19), "√ Diskette       B:"); });
    // The next opening starts at the drive chosen; "a" chooses A:.
    host().steps("Esc Esc Alt+O d").call([&] { EXPECT_EQ(gewaehlt(), 'B'); });
    host().steps("a Enter").ticks(0).call([&] {
        hauptschirm();
        EXPECT_STREQ(itemTextFloppy, ("#Diskette" + std::string(7, ' ') + "A:").c_str());
        EXPECT_TRUE(markiert(ID_FLOPPY));
        EXPECT_EQ(installerState.floppyIndex, 0);
    });
    laufen();
}

// One floppy drive and five hard disks C: to G:: three entry rows, the third with an empty
// right cell, the buttons on row 12.
TEST_F(DrivesSessionTest, TheHardDiskDialogAnswersEveryKeyAndPress) {
    hochfahren("ACDEFG");
    host().steps("Alt+O d").call([&] { EXPECT_EQ(eintraege(), "(√) A:"); });
    host().steps("Esc Enter Alt+O f").call([&] {
        EXPECT_EQ(titel(), "Festplattenlaufwerk wählen");
        EXPECT_EQ(eintraege(), "(√) C:|( ) D:|( ) E:|( ) F:|( ) G:");
        EXPECT_EQ(host().ch(9, 13), 0xC0);  // 42 x 9
        EXPECT_EQ(host().row(12, 12, 36), kKnoepfe);
        EXPECT_EQ(host().row(24, 1, 79), anfang(kPromptFestplatte, 79));
    });
    host().steps("Esc Enter");
    struct Fall {
        const char* schritte;
        char danach;
        size_t toene;
    };
    const Fall faelle[] = {
        // At the first entry nothing is before it.
        {"Up", 'C', 1},
        {"Left", 'C', 1},
        {"Shift+Tab", 'C', 1},
        // Forward left-right, row by row; at the last nothing follows.
        {"Right", 'D', 0},
        {"Tab", 'D', 0},
        {"Down", 'D', 0},
        {"Tab Tab Tab Tab", 'G', 0},
        {"Tab Tab Tab Tab Down", 'G', 1},
        {"g Right", 'G', 1},
        {"g Tab", 'G', 1},
        {"g Left", 'F', 0},
        {"g Up", 'F', 0},
        {"e Shift+Tab", 'D', 0},
        // Letters in either case; a letter not listed and any other key are refused.
        {"e", 'E', 0},
        {"F", 'F', 0},
        {"g c", 'C', 0},
        {"e e", 'E', 0},
        {"b", 'C', 1},
        {"a", 'C', 1},
        {"z", 'C', 1},
        {"End F5 1 Space", 'C', 4},
        // Presses in the parentheses areas, columns 19-22 and 30-33 of rows 8-10.
        {"press:30,9 release:30,9", 'F', 0},
        {"press:33,9 release:33,9", 'F', 0},
        {"press:19,10 release:19,10", 'G', 0},
        {"press:22,9 release:22,9", 'E', 0},
        {"press:30,9 release:30,9 press:30,8 release:30,8", 'D', 0},
        // The empty right cell of the third row, the letter's column, between the areas.
        {"press:31,10 release:31,10", 'C', 0},
        {"press:23,9 release:23,9 press:26,9 release:26,9 press:34,9 release:34,9", 'C', 0},
        // Above the first or below the last entry row in a parentheses column.
        {"press:20,7 release:20,7", 'C', 1},
        {"press:31,6 release:31,6 press:21,11 release:21,11", 'C', 2},
        // Beside the buttons on their row; another button, a move.
        {"press:24,12 release:24,12 press:38,12 release:38,12 press:49,12 release:49,12", 'C', 0},
        {"press:30,9,2 release:30,9 move:19,10", 'C', 0},
    };
    size_t vorher = 0;
    for (const Fall& f : faelle) {
        host().steps("Alt+O f").call([&] { vorher = toeneGestartet(); });
        host().steps(f.schritte).call([&, f] {
            EXPECT_EQ(windowCount, 1) << f.schritte;
            EXPECT_EQ(gewaehlt(), f.danach) << f.schritte;
            EXPECT_EQ(toeneGestartet() - vorher, f.toene) << f.schritte;
        });
        host().steps("Esc Enter");
    }
    laufen();
}

TEST_F(DrivesSessionTest, CancelRestoresTheIndexAndWithdrawsTheChoice) {
    hochfahren("ACDEFG");
    host().steps("Alt+O f e Enter").ticks(0).call([&] {
        hauptschirm();
        EXPECT_STREQ(itemTextHardDisk, ("#Festplatte" + std::string(5, ' ') + "E:").c_str());
        EXPECT_TRUE(markiert(ID_HARD_DISK));
        EXPECT_EQ(installerState.hardDiskIndex, 2);
        EXPECT_EQ(installerState.hardDiskCount, 5);
    });
    // Moved, then Esc: the old index again, the choice withdrawn, the notice.
    host().steps("Alt+O f").call([&] { EXPECT_EQ(gewaehlt(), 'E'); });
    host().steps("Down").call([&] { EXPECT_EQ(gewaehlt(), 'F'); });
    host().key("Esc").call([&] {
        abbruchHinweis();
        EXPECT_EQ(installerState.hardDiskIndex, 2);
    });
    host().key("Enter").ticks(0).call([&] {
        hauptschirm();
        EXPECT_TRUE(nurLeer(itemTextHardDisk, "#Festplatte"));
        EXPECT_FALSE(markiert(ID_HARD_DISK));
        EXPECT_EQ(installerState.hardDiskCount, 0);
        EXPECT_EQ(installerState.hardDiskIndex, 2);
    });
    host().key("Alt+O").call([&] { EXPECT_EQ(host().row(3, 8, 19), "  Festplatte       "); });
    // The buttons by mouse: Esc=Abbruch (26-36 of row 12), then <─┘=Eingabe (12-22).
    host().steps("Esc Esc Alt+O f press:26,12 release:26,12").call([&] { abbruchHinweis(); });
    host()
        .steps("Enter Alt+O f press:30,8 release:30,8 press:22,12 release:22,12")
        .ticks(0)
        .call([&] {
            hauptschirm();
            EXPECT_STREQ(itemTextHardDisk, ("#Festplatte" + std::string(5, ' ') + "D:").c_str());
            EXPECT_TRUE(markiert(ID_HARD_DISK));
        });
    // The floppy the same way: "A:" after choosing it, blanks only after a cancel.
    host().steps("Alt+O d Enter").ticks(0).call([&] {
        EXPECT_STREQ(itemTextFloppy, ("#Diskette" + std::string(7, ' ') + "A:").c_str());
        EXPECT_TRUE(markiert(ID_FLOPPY));
    });
    host().steps("Alt+O d Esc").call([&] { abbruchHinweis(); });
    host().key("Enter").ticks(0).call([&] {
        hauptschirm();
        EXPECT_TRUE(nurLeer(itemTextFloppy, "#Diskette"));
        EXPECT_FALSE(markiert(ID_FLOPPY));
        EXPECT_TRUE(markiert(ID_HARD_DISK));  // the other choice stays
        EXPECT_EQ(installerState.floppyCount, 0);
    });
    laufen();
}

TEST_F(DrivesSessionTest, F1AndTheHelpButtonShowTheKindsPage) {
    hochfahren("ABC");
    struct Art {
        const char* item;
        const char* titel;
        const char* seite;
        const char* zeile2;
        char laufwerk;
    };
    for (const Art a :
         {Art{"d", "Diskettenlaufwerk wählen", "Hilfe für Auswahl des Diskettenlaufwerkes",
              "Diskettenlaufwerke und ordnet ihnen Buchstaben zu.", 'A'},
          Art{"f", "Festplattenlaufwerk wählen", "Hilfe für Auswahl des Festplattenlaufwerkes",
              "Festplattenlaufwerke und ordnet ihnen Buchstaben zu.", 'C'}}) {
        // The help window: title on row 8, text from row 10 at column 13.
        auto seite = [&, a] {
            EXPECT_EQ(windowCount, 2) << a.item;
            EXPECT_EQ(trim(host().row(8, 12, 54)), a.seite);
            EXPECT_EQ(trim(host().row(10, 13, 53)),
                      "Diese Funktion ermittelt automatisch die vorhandenen");
            EXPECT_EQ(trim(host().row(11, 13, 53)), a.zeile2);
        };
        auto dialog = [&, a] {
            EXPECT_EQ(windowCount, 1) << a.item;
            EXPECT_EQ(titel(), a.titel);
            EXPECT_EQ(gewaehlt(), a.laufwerk);
        };
        host().steps("Alt+O").text(a.item).key("F1").call(seite);
        host().key("Esc").call(dialog);
        // "F1=Hilfe": columns 40-47 of the button row, row 10 below one entry row.
        host().steps("press:47,10 release:47,10").call(seite);
        host().key("Esc").call(dialog);
        host().steps("Esc Enter");
    }
    laufen();
}

// No floppy drive mapped: the dialog has no entries; nothing can be accepted, Esc cancels.
TEST_F(DrivesSessionTest, WithoutAFloppyDriveTheEmptyDialogOnlyCancels) {
    hochfahren("C");
    auto leer = [&] {
        EXPECT_EQ(windowCount, 1);
        EXPECT_EQ(titel(), "Diskettenlaufwerk wählen");
        // 42 x 6: the separator on row 8 right under the title's, the buttons on row 9.
        EXPECT_EQ(host().ch(10, 8), 0xC4);
        EXPECT_EQ(host().row(9, 12, 36), kKnoepfe);
        EXPECT_EQ(host().ch(9, 10), 0xC0);
        EXPECT_EQ(gewaehlt(), 0);
    };
    host().steps("Alt+O d").call(leer);
    host().steps("Enter press:12,9 release:12,9 press:22,9 release:22,9").call([&] {
        leer();
        EXPECT_EQ(toeneGestartet(), 3u);
    });
    host().steps("a c Down Tab Up press:20,8 release:20,8").call([&] {
        leer();
        EXPECT_EQ(toeneGestartet(), 9u);
    });
    host().key("F1").call([&] {
        EXPECT_EQ(trim(host().row(8, 12, 54)), "Hilfe für Auswahl des Diskettenlaufwerkes");
    });
    host().key("Esc").call(leer);
    host().key("Esc").call([&] { abbruchHinweis(); });
    host().key("Enter").ticks(0).call([&] {
        hauptschirm();
        EXPECT_FALSE(markiert(ID_FLOPPY));
        EXPECT_TRUE(nurLeer(itemTextFloppy, "#Diskette"));
        EXPECT_EQ(installerState.floppyCount, 0);
    });
    // The hard disks start at A: then, and C: is found.
    host().steps("Alt+O f").call([&] { EXPECT_EQ(eintraege(), "(√) C:"); });
    host().steps("Enter").ticks(0).call([&] { EXPECT_TRUE(markiert(ID_HARD_DISK)); });
    laufen();
}

// No window for the dialog: its record, then its image. The choice is withdrawn as for a
// cancel, with the notice, and nothing stays allocated.
TEST_F(DrivesSessionTest, WithoutAWindowTheChoiceIsWithdrawnWithTheNotice) {
    hochfahren("ABC");
    long live = 0;  // the callbacks run after the loop, when the script is played
    for (long n : {1L, 2L}) {
        host().steps("Alt+O d Enter").ticks(0).call([&] {
            EXPECT_TRUE(markiert(ID_FLOPPY));
            live = pc::mem_live_blocks();
        });
        // Between the pull-down and the item: the next allocations are the dialog's.
        host().key("Alt+O").call([n] { pc::mem_fail_nth(n); }).key("d").call([&, n] {
            pc::mem_fail_nth(0);
            abbruchHinweis();
            EXPECT_NE(titel(), "Diskettenlaufwerk wählen") << n;
        });
        host().key("Enter").ticks(0).call([&, n] {
            hauptschirm();
            EXPECT_FALSE(markiert(ID_FLOPPY)) << n;
            EXPECT_TRUE(nurLeer(itemTextFloppy, "#Diskette")) << n;
            EXPECT_EQ(installerState.floppyCount, 0) << n;
            EXPECT_EQ(pc::mem_live_blocks(), live) << n;
        });
    }
    laufen();
}

// The drive lists and the commands' results, called directly on a machine with the menus.
class DrivesTest : public ::testing::Test {
  protected:
    ~DrivesTest() override {
        pc::mem_fail_nth(0);
        itemTexteNeu();
    }
    void hochfahren(const std::string& laufwerke, const char* start = "C:\\TREIBER") {
        i_WinNeustart();
        pc_.reset();
        itemTexteNeu();
        pc::Config c = ordner_.config(laufwerke);
        c.start = start;
        pc_ = std::make_unique<Maschine>(c);
        std::memset(&installerState, 0, sizeof installerState);
        SetUpMenus();
    }
    pc::ScriptHost& host() { return pc_->host; }
    template <typename F>
    static std::optional<uint16_t> ergebnis(F f) {
        try {
            return f();
        } catch (const pc::ScriptEnd&) {
            return std::nullopt;
        }
    }

    Laufwerksordner ordner_;
    std::unique_ptr<Maschine> pc_;
};

TEST_F(DrivesTest, FloppiesComeFromTheEquipmentWordAndHardDisksFollowThem) {
    struct Fall {
        const char* laufwerke;
        const char* disketten;
        const char* festplatten;
    };
    const Fall faelle[] = {
        {"C", "", "C"},
        {"AC", "A", "C"},  // one floppy: B: is never offered
        {"ACD", "A", "CD"},
        {"ABC", "AB", "C"},
        {"ABCE", "AB", "CE"},  // an unmapped letter between
        {"ACZ", "A", "CZ"},    // a network or RAM drive far down
        {"ABCDEFGHIJ", "AB", "CDEFGHIJ"},
        // B: alone counts as one or as two floppy drives, as the equipment word has it; a
        // hard disk it never is.
        {"BC", nullptr, "C"},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.laufwerke);
        hochfahren(f.laufwerke);
        ListDrives(DriveKind::Floppy);
        if (f.disketten != nullptr) {
            EXPECT_EQ(CountFloppyDrives(), std::strlen(f.disketten));
            EXPECT_EQ(std::string(installerState.floppyLetters, installerState.floppyCount),
                      f.disketten);
        }
        EXPECT_EQ(SysLaufwerk(), 2);  // the current drive is made current again
        ListDrives(DriveKind::HardDisk);
        EXPECT_EQ(std::string(installerState.hardDiskLetters, installerState.hardDiskCount),
                  f.festplatten);
        EXPECT_EQ(SysLaufwerk(), 2);
    }
    // Started from a floppy: that one is current again after the search.
    hochfahren("ABCZ", "B:\\");
    ListDrives(DriveKind::HardDisk);
    EXPECT_EQ(SysLaufwerk(), 1);
    ListDrives(DriveKind::Floppy);
    EXPECT_EQ(SysLaufwerk(), 1);
    // A floppy drive without a diskette is a drive all the same.
    hochfahren("ABC");
    fs::remove_all(ordner_.wurzel / "B");
    ListDrives(DriveKind::Floppy);
    EXPECT_EQ(std::string(installerState.floppyLetters, installerState.floppyCount), "AB");
}

TEST_F(DrivesTest, TheCommandsGiveOneOnlyWhenADriveWasChosen) {
    hochfahren("ABC");
    host().key("Enter");
    EXPECT_EQ(ergebnis([] { return ChooseFloppyDrive(); }), 1);
    host().steps("Down Esc Enter");
    EXPECT_EQ(ergebnis([] { return ChooseHardDisk(); }), 0);
    // The dialog itself: accepted, cancelled with the old index back, no window.
    const char letters[] = "CDE";
    uint16_t index = 1;
    host().steps("Down Enter");
    EXPECT_EQ(ergebnis([&] { return DriveDialog(DriveKind::HardDisk, &index, letters, 3); }), 1);
    EXPECT_EQ(index, 2);
    host().steps("Up Up Esc");
    EXPECT_EQ(ergebnis([&] { return DriveDialog(DriveKind::HardDisk, &index, letters, 3); }), 0);
    EXPECT_EQ(index, 2);
    pc::mem_fail_nth(1);
    EXPECT_EQ(ergebnis([&] { return DriveDialog(DriveKind::HardDisk, &index, letters, 3); }), 2);
    pc::mem_fail_nth(0);
    EXPECT_EQ(index, 2);
    EXPECT_EQ(windowCount, 0);
    // An index beyond the drives found (one was removed since): the first is offered.
    index = 5;
    host().call([&] { EXPECT_EQ(host().ch(20, 8), 251); }).key("Esc");
    EXPECT_EQ(ergebnis([&] { return DriveDialog(DriveKind::HardDisk, &index, letters, 3); }), 0);
    EXPECT_EQ(index, 5);
    host().key("Enter");
    EXPECT_EQ(ergebnis([&] { return DriveDialog(DriveKind::HardDisk, &index, letters, 3); }), 1);
    EXPECT_EQ(index, 0);
    EXPECT_TRUE(host().done());
}

}  // namespace
