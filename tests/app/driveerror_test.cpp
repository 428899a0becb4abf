// The drive error dialog as DOS calls it: installed as the int 24h handler, met by a DOS call
// on a floppy drive whose folder is missing ("drive not ready"), answered by key and mouse.
#include "app/driveerror.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "input/pc_fixture.h"
#include "input/sound.h"
#include "platform/dos/dos.h"
#include "platform/pc/memory.h"
#include "screen/palette.h"
#include "screen/winaktiv.h"
#include "screen/window.h"

namespace {

namespace fs = std::filesystem;

constexpr uint8_t kGrundAttr = 0x1E;
// What DOS returns from a call whose "drive not ready" (int 24h code 2) the handler failed.
constexpr uint16_t kNichtBereit = 21;

class DriveErrorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string vorlage = (fs::temp_directory_path() / "kaldo-drverr-XXXXXX").string();
        wurzel_ = ::mkdtemp(vorlage.data());
        fs::create_directories(wurzel_ / "C");
        start();
    }
    void TearDown() override {
        i_WinNeustart();
        pc::mem_fail_nth(0);
        warnAktiv = 1;
        pc_.reset();
        fs::remove_all(wurzel_);
    }
    // A: and B: are floppy drives without a diskette: their folders do not exist yet.
    void start() {
        i_WinNeustart();
        pc_.reset();
        fs::remove_all(wurzel_ / "A");
        fs::remove_all(wurzel_ / "B");
        pc::Config c;
        c.drives[0] = (wurzel_ / "A").string();
        c.drives[1] = (wurzel_ / "B").string();
        c.drives[2] = (wurzel_ / "C").string();
        c.start = "C:\\";
        pc_ = std::make_unique<Maschine>(c);
        i_WinNeustart();
        pc::mem_fail_nth(0);
        MausInit();
        MausZeigen();
        warnAktiv = 1;
        VidFuelleBild('.', kGrundAttr);
        pc::dos_set_vector24(&DriveErrorDialog);
        pc::tone_log_clear();
    }
    pc::ScriptHost& host() { return pc_->host; }

    // The diskette goes in: the drive's folder with one directory.
    void einlegen(char laufwerk) {
        fs::create_directories(wurzel_ / std::string(1, laufwerk) / "TREIBER");
    }

    // A search on the drive's root; nothing when the script ran out while the box still waited.
    static std::optional<uint16_t> suchen(char laufwerk, pc::DosFind* f) {
        const std::string muster = std::string(1, laufwerk) + ":\\*.*";
        try {
            return pc::dos_find_first(muster.c_str(), pc::kAttrDirectory, f);
        } catch (const pc::ScriptEnd&) {
            return std::nullopt;
        }
    }
    // Whether the box for that drive is on the screen.
    bool boxFuer(char laufwerk) {
        return host().row(11, 26, 40) ==
               std::string("Lesen von Laufwerk ") + laufwerk + ": ist nicht möglich.";
    }

    fs::path wurzel_;
    std::unique_ptr<Maschine> pc_;
};

TEST_F(DriveErrorTest, TheBoxNamesTheDriveAndWiederholenReadsTheInsertedDiskette) {
    for (const char laufwerk : {'A', 'B'}) {
        SCOPED_TRACE(laufwerk);
        start();
        const std::vector<Cell> vorher = schirmZellen();
        const Palette& p = paletteTabelle[PAL_BLAU];
        host().call([&] {
            ASSERT_EQ(windowCount, 1);
            // 57 x 11 at (11, 7), in errorBox; interior from (12, 8).
            EXPECT_EQ(host().ch(11, 7), 0xDA);
            EXPECT_EQ(host().ch(67, 7), 0xBF);
            EXPECT_EQ(host().ch(11, 17), 0xC0);
            EXPECT_EQ(host().ch(67, 17), 0xD9);
            EXPECT_EQ(host().attr(11, 7), p.errorBox);
            EXPECT_EQ(host().attr(40, 13), p.errorBox);
            // The title of 12 centred in the 55 interior columns: column (57 - 12) / 2 = 22.
            EXPECT_EQ(host().row(8, 33, 14), " Systemfehler ");
            EXPECT_EQ(host().row(10, 15, 9), "┌───────┐");
            EXPECT_EQ(host().row(11, 15, 9), "│  █ █  │");
            EXPECT_EQ(host().row(12, 15, 9), "│  █ █  │");
            EXPECT_EQ(host().row(13, 15, 9), "│  ▄ ▄  │");
            EXPECT_EQ(host().row(14, 15, 9), "└───────┘");
            EXPECT_TRUE(boxFuer(laufwerk));
            EXPECT_EQ(host().row(12, 26, 39), "Bitte wählen Sie die gewünschte Aktion.");
            EXPECT_EQ(host().row(16, 14, 29), "<─┘=Wiederholen   Esc=Abbruch");
            EXPECT_EQ(host().attr(14, 16), p.alertButton);
            EXPECT_EQ(host().attr(42, 16), p.alertButton);
        });
        // Wiederholen with the drive still empty: DOS asks again.
        int boxen = 0;
        host().key("Enter").call([&] {
            if (boxFuer(laufwerk)) ++boxen;
            einlegen(laufwerk);
        });
        host().key("Enter");
        pc::DosFind f;
        EXPECT_EQ(suchen(laufwerk, &f), pc::kDosOk);
        EXPECT_STREQ(f.name, "TREIBER");
        EXPECT_EQ(boxen, 1);
        EXPECT_EQ(windowCount, 0);
        EXPECT_EQ(schirmZellen(), vorher);
        EXPECT_EQ(toeneGestartet(), 0u);
    }
    // The mouse on "<─┘=Wiederholen", columns 14 to 28 of row 16.
    for (const char* druck : {"press:14,16", "press:28,16"}) {
        start();
        host().call([&] { einlegen('A'); }).steps(druck);
        pc::DosFind f;
        EXPECT_EQ(suchen('A', &f), pc::kDosOk) << druck;
        EXPECT_STREQ(f.name, "TREIBER") << druck;
    }
}

TEST_F(DriveErrorTest, AbbruchFailsTheCallWithDriveNotReady) {
    for (const char* schritte : {"Esc", "press:32,16", "press:42,16"}) {
        start();
        const std::vector<Cell> vorher = schirmZellen();
        host().call([&] { einlegen('A'); }).steps(schritte);
        pc::DosFind f;
        EXPECT_EQ(suchen('A', &f), kNichtBereit) << schritte;
        EXPECT_EQ(windowCount, 0) << schritte;
        EXPECT_EQ(schirmZellen(), vorher) << schritte;
        EXPECT_TRUE(host().done()) << schritte;
    }
    // The injected fault of the DOS layer is the same error to the dialog.
    start();
    einlegen('A');
    pc::dos_fault_not_ready(0, 1);
    host().key("Esc");
    EXPECT_EQ(pc::dos_chdir("A:\\TREIBER"), kNichtBereit);
    char cwd[80] = {};
    ASSERT_EQ(pc::dos_get_cwd(1, cwd, sizeof cwd), pc::kDosOk);
    EXPECT_STREQ(cwd, "A:\\");
}

TEST_F(DriveErrorTest, TheCancelledCallReturnsTheDosErrorOfTheReportedCode) {
    // DOS hands a failed critical error to the call as 19 + its code: write protect (0) 19,
    // drive not ready (2) 21, general failure (12) 31. AH's flags do not change the drive.
    struct Fall {
        uint16_t geraet, code, fehler;
        char laufwerk;
    };
    for (const Fall fall :
         {Fall{0x0000, 0, 19, 'A'}, Fall{0x0001, 2, 21, 'B'}, Fall{0x1A02, 12, 31, 'C'}}) {
        start();
        bool gezeigt = false;
        host().call([&] { gezeigt = boxFuer(fall.laufwerk); }).key("Esc");
        const pc::CritAnswer a = DriveErrorDialog(fall.geraet, fall.code);
        EXPECT_TRUE(gezeigt) << fall.code;
        EXPECT_EQ(a.action, pc::kCritFail) << fall.code;
        EXPECT_EQ(a.error, fall.fehler) << fall.code;
    }
    start();
    host().key("Enter");
    EXPECT_EQ(DriveErrorDialog(0x0000, 2).action, pc::kCritRetry);
}

TEST_F(DriveErrorTest, PressesOffTheButtonsBeepOnlyAwayFromTheButtonRow) {
    struct Fall {
        const char* schritte;
        bool wiederholen;
        size_t toene;
    };
    const Fall faelle[] = {
        // The title, the picture, the text, the frame: refused.
        {"press:40,8 release:40,8 Enter", true, 1},
        {"press:18,11 release:18,11 press:30,12 release:30,12 Esc", false, 2},
        {"press:11,12 release:11,12 Esc", false, 1},
        // Between and beside the buttons on row 16: nothing.
        {"press:30,16 release:30,16 press:13,16 release:13,16 press:43,16 Enter", true, 0},
        // Any other key: refused; a right press, a release, a move: nothing.
        {"x F1 Enter", true, 2},
        {"press:20,16,2 release:20,16 move:5,5 press:40,8,2 release:40,8 Esc", false, 0},
    };
    for (const Fall& fall : faelle) {
        start();
        host().call([&] { einlegen('A'); }).steps(fall.schritte);
        pc::DosFind f;
        EXPECT_EQ(suchen('A', &f), fall.wiederholen ? uint16_t{pc::kDosOk} : kNichtBereit)
            << fall.schritte;
        EXPECT_EQ(toeneGestartet(), fall.toene) << fall.schritte;
        EXPECT_TRUE(host().done()) << fall.schritte;
    }
    // With the warning tone off refused input is silent.
    start();
    warnAktiv = 0;
    host().call([&] { einlegen('A'); }).steps("x press:40,8 release:40,8 Enter");
    pc::DosFind f;
    EXPECT_EQ(suchen('A', &f), pc::kDosOk);
    EXPECT_EQ(toeneGestartet(), 0u);
}

TEST_F(DriveErrorTest, WithoutAWindowItBeepsAndTheCallGoesOnAsIgnored) {
    // The first showing's image needs tauschPuffer before the window's own blocks.
    Window* probe = WinEinrichten(0, 0, 5, 5);
    ASSERT_NE(WinAktivieren(probe), 0);
    WinEntfernen(probe);
    const std::vector<Cell> vorher = schirmZellen();
    const long live = pc::mem_live_blocks();
    warnAktiv = 0;  // the missing box beeps all the same
    // The record, then the window's image.
    for (long n : {1L, 2L}) {
        pc::tone_log_clear();
        letzterFehler = 0;
        pc::mem_fail_nth(n);
        pc::DosFind f;
        // Ignored: nothing was read, and the script is empty, so nothing may wait either.
        EXPECT_EQ(suchen('A', &f), pc::kDosNoMoreFiles) << n;
        pc::mem_fail_nth(0);
        EXPECT_EQ(toeneGestartet(), 1u) << n;
        EXPECT_EQ(letzterFehler, 0) << n;  // the window's error is not the interrupted call's
        EXPECT_EQ(pc::mem_live_blocks(), live) << n;
        EXPECT_EQ(windowCount, 0) << n;
        EXPECT_EQ(schirmZellen(), vorher) << n;
    }
    // A full window stack: the same.
    for (uint16_t i = 0; i < WIN_MAX; ++i)
        ASSERT_NE(WinAktivieren(WinEinrichten(i, 1, 3, 3)), 0);
    pc::tone_log_clear();
    EXPECT_EQ(pc::dos_chdir("A:\\"), pc::kDosOk);
    EXPECT_EQ(toeneGestartet(), 1u);
    EXPECT_EQ(windowCount, WIN_MAX);
}

}  // namespace
