#include "system/services.h"
#include "platform/dos/dos.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dialog/dlg.h"
#include "input/pc_fixture.h"
#include "input/sound.h"
#include "platform/pc/memory.h"
#include "screen/winaktiv.h"

namespace {

namespace fs = std::filesystem;

constexpr uint8_t kGrundAttr = 0x1E;

// A handler of the program's own, to see what the hook saves, restores and passes on to.
int fremdAufrufe = 0;
pc::CritAnswer fremderHandler(uint16_t, uint16_t) {
    ++fremdAufrufe;
    return {pc::kCritFail, 99};
}

class ServicesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string vorlage = (fs::temp_directory_path() / "kaldo-sys-XXXXXX").string();
        wurzel_ = ::mkdtemp(vorlage.data());
        for (const char* d : {"A/TREIBER", "B", "C"})
            fs::create_directories(wurzel_ / d);
        start();
    }
    void TearDown() override {
        i_WinNeustart();
        pc::mem_fail_nth(0);
        pc_.reset();
        fs::remove_all(wurzel_);
    }
    void start() {
        i_WinNeustart();
        pc_.reset();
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
        fremdAufrufe = 0;
        VidFuelleBild('.', kGrundAttr);
        pc::tone_log_clear();
    }
    pc::ScriptHost& host() { return pc_->host; }

    // The dialog's answer, or nothing when the script ran out while it still waited.
    static std::optional<uint16_t> dialog(uint16_t ax) {
        try {
            return SysKritDialog(2, ax, 0, 0);
        } catch (const pc::ScriptEnd&) {
            return std::nullopt;
        }
    }

    fs::path wurzel_;
    std::unique_ptr<Maschine> pc_;
};

TEST_F(ServicesTest, CursorHiddenTwiceComesBackAsBeforeTheFirstHide) {
    VidSetzeCursor(5, 7);
    VidCursorForm(6, 7);
    SysCursorAus();
    pc::Cursor c = pc::cursor(0);
    EXPECT_FALSE(pc::cursor_visible());
    EXPECT_EQ(c.start, 0x20);
    // Moved while hidden (as windows do), then hidden again: the first recording holds.
    VidSetzeCursor(40, 20);
    SysCursorAus();
    SysCursorEin();
    c = pc::cursor(0);
    EXPECT_TRUE(pc::cursor_visible());
    EXPECT_EQ((std::vector<int>{c.col, c.row, c.start, c.end}), (std::vector<int>{5, 7, 6, 7}));

    // Visible again: the next hide records afresh.
    VidSetzeCursor(1, 2);
    VidCursorForm(11, 12);
    SysCursorAus();
    SysCursorEin();
    c = pc::cursor(0);
    EXPECT_EQ((std::vector<int>{c.col, c.row, c.start, c.end}), (std::vector<int>{1, 2, 11, 12}));
}

TEST_F(ServicesTest, HookSavesAndRestoresTheVectorInForce) {
    // Without SysKritEin nothing is restored, whatever is installed.
    for (pc::CritHandler vorher : {static_cast<pc::CritHandler>(nullptr), &fremderHandler}) {
        start();
        pc::dos_set_vector24(vorher);
        SysKritAus();
        EXPECT_EQ(pc::dos_get_vector24(), vorher);
    }

    pc::dos_set_vector24(&fremderHandler);
    SysKritEin(KRIT_DIALOG);
    EXPECT_EQ(pc::dos_get_vector24(), &i_SysKritEintritt);
    SysKritAus();
    EXPECT_EQ(pc::dos_get_vector24(), &fremderHandler);
    SysKritAus();  // the saving stays
    EXPECT_EQ(pc::dos_get_vector24(), &fremderHandler);

    // Installed twice: the vector from before the first installation comes back.
    SysKritEin(KRIT_DIALOG);
    SysKritEin(KRIT_DIALOG);
    SysKritAus();
    EXPECT_EQ(pc::dos_get_vector24(), &fremderHandler);
}

TEST_F(ServicesTest, SystemErrorBoxShowsTheDriveFromAL) {
    struct Fall {
        uint16_t ax;
        char laufwerk;
    };
    for (const Fall f : {Fall{0x0000, 'A'}, Fall{0x0001, 'B'}, Fall{0x1A02, 'C'}}) {
        start();
        host().call([&] {
            ASSERT_EQ(windowCount, 1);
            EXPECT_EQ(host().ch(11, 7), 0xDA);  // 57 x 11 at (11, 7)
            EXPECT_EQ(host().ch(67, 17), 0xD9);
            EXPECT_EQ(host().attr(11, 7), 0x4F);  // errorBox
            EXPECT_EQ(host().row(8, 33, 14), " Systemfehler ");
            EXPECT_EQ(host().row(10, 15, 9), "┌───────┐");
            EXPECT_EQ(host().row(11, 15, 9), "│  █ █  │");
            EXPECT_EQ(host().row(12, 15, 9), "│  █ █  │");
            EXPECT_EQ(host().row(13, 15, 9), "│  ▄ ▄  │");
            EXPECT_EQ(host().row(14, 15, 9), "└───────┘");
            EXPECT_EQ(host().row(11, 26, 40),
                      std::string("Lesen von Laufwerk ") + f.laufwerk + ": ist nicht möglich.");
            EXPECT_EQ(host().row(12, 26, 39), "Bitte wählen Sie die gewünschte Aktion.");
            EXPECT_EQ(host().row(16, 14, 29), "<─┘=Wiederholen   Esc=Abbruch");
            EXPECT_EQ(host().attr(14, 16), 0x1F);  // alertButton
            EXPECT_EQ(host().attr(42, 16), 0x1F);
            EXPECT_EQ(host().attr(30, 16), 0x4F);
        });
        host().key("Enter");
        const std::vector<Cell> vorher = schirmZellen();
        EXPECT_EQ(dialog(f.ax), f.ax + 1);
        EXPECT_EQ(windowCount, 0);
        EXPECT_EQ(schirmZellen(), vorher);
    }
}

TEST_F(ServicesTest, SystemErrorBoxAnswersByKeyAndClick) {
    struct Fall {
        const char* schritte;
        bool wiederholen;
        size_t toene;
    };
    const Fall faelle[] = {
        {"Enter", true, 0},
        {"Esc", false, 0},
        {"press:14,16", true, 0},
        {"press:28,16", true, 0},
        {"press:32,16", false, 0},
        {"press:40,16", false, 0},
        {"press:42,16", false, 0},
        // Between and beside the buttons on row 16: nothing.
        {"press:30,16 release:30,16 press:13,16 release:13,16 Esc", false, 0},
        {"press:43,16 release:43,16 Enter", true, 0},
        // Another row or another key: the warning beep.
        {"press:20,15 release:20,15 Esc", false, 1},
        {"press:40,8 release:40,8 press:18,11 release:18,11 Enter", true, 2},
        {"x F1 Enter", true, 2},
        // Other events do nothing: the right button, a release, a move.
        {"press:20,16,2 release:20,16 move:5,5 Enter", true, 0},
    };
    const uint16_t ax = 0x0001;
    for (const Fall& f : faelle) {
        start();
        host().steps(f.schritte);
        EXPECT_EQ(dialog(ax), f.wiederholen ? ax + 1 : ax) << f.schritte;
        EXPECT_EQ(toeneGestartet(), f.toene) << f.schritte;
        EXPECT_EQ(windowCount, 0) << f.schritte;
    }
    // Refused input is silent while the warning beep is off.
    start();
    warnAktiv = 0;
    host().steps("x press:20,15 release:20,15 Enter");
    EXPECT_EQ(dialog(ax), ax + 1);
    EXPECT_EQ(toeneGestartet(), 0u);
}

TEST_F(ServicesTest, SystemErrorBoxWithoutAWindowBeepsAndAnswersZero) {
    // The image of the first showing needs tauschPuffer before the window's own blocks.
    Window* w = WinEinrichten(0, 0, 5, 5);
    ASSERT_NE(WinAktivieren(w), 0);
    WinEntfernen(w);
    const std::vector<Cell> vorher = schirmZellen();
    const long live = pc::mem_live_blocks();
    warnAktiv = 0;  // the missing box beeps all the same
    for (long n : {1L, 2L}) {
        pc::tone_log_clear();
        pc::mem_fail_nth(n);
        EXPECT_EQ(dialog(0x0001), 0) << n;  // the script is empty: it must not wait
        pc::mem_fail_nth(0);
        EXPECT_EQ(toeneGestartet(), 1u) << n;
        EXPECT_EQ(pc::mem_live_blocks(), live) << n;
        EXPECT_EQ(windowCount, 0) << n;
        EXPECT_EQ(schirmZellen(), vorher) << n;
    }
}

TEST_F(ServicesTest, EntryRetriesOrFailsTheDosCallOverADriveFault) {
    SysKritEin(KRIT_DIALOG);
    // Enter: DOS repeats the access, which now succeeds.
    pc::dos_fault_not_ready(0, 1);
    bool gezeigt = false;
    host().call([&] { gezeigt = host().row(11, 26, 21) == "Lesen von Laufwerk A:"; });
    host().key("Enter");
    EXPECT_EQ(pc::dos_chdir("A:\\TREIBER"), pc::kDosOk);
    EXPECT_TRUE(gezeigt);
    char cwd[80] = {};
    ASSERT_EQ(pc::dos_get_cwd(1, cwd, sizeof cwd), pc::kDosOk);
    EXPECT_STREQ(cwd, "A:\\TREIBER");

    // Two faults on B: the box comes twice, then the call succeeds.
    pc::dos_fault_not_ready(1, 2);
    int boxen = 0;
    auto zaehlen = [&] {
        if (host().row(11, 26, 21) == "Lesen von Laufwerk B:") ++boxen;
    };
    host().call(zaehlen).key("Enter").call(zaehlen).key("Enter");
    EXPECT_EQ(pc::dos_chdir("B:\\"), pc::kDosOk);
    EXPECT_EQ(boxen, 2);

    // Esc (and a click on "Esc=Abbruch"): the call fails with the error code DOS reported.
    for (const char* schritte : {"Esc", "press:36,16"}) {
        pc::dos_fault_not_ready(0, 1);
        host().steps(schritte);
        EXPECT_EQ(pc::dos_chdir("A:\\"), 2) << schritte;
        EXPECT_EQ(pc::dos_get_cwd(1, cwd, sizeof cwd), pc::kDosOk);
        EXPECT_STREQ(cwd, "A:\\TREIBER") << schritte;  // nothing changed
    }
    EXPECT_EQ(windowCount, 0);

    // Put back: DOS's own handling fails the call with "not ready".
    SysKritAus();
    pc::dos_fault_not_ready(0, 1);
    EXPECT_EQ(pc::dos_chdir("A:\\"), pc::kDosNotReady);
}

TEST_F(ServicesTest, EntryIgnoresTheErrorWhenTheBoxCannotBeShown) {
    SysKritEin(KRIT_DIALOG);
    letzterFehler = 0;
    pc::dos_fault_not_ready(0, 1);
    pc::mem_fail_nth(1);
    // Drive A: AL = 0, so the box's "give up" (ax) and "no window" (0) are the same number;
    // without a window the error is still ignored, and the call goes on as if it succeeded.
    EXPECT_EQ(pc::dos_chdir("A:\\TREIBER"), pc::kDosOk);
    pc::mem_fail_nth(0);
    EXPECT_EQ(toeneGestartet(), 1u);
    EXPECT_EQ(letzterFehler, 0);  // the box's error 3 does not reach the interrupted program
    char cwd[80] = {};
    ASSERT_EQ(pc::dos_get_cwd(1, cwd, sizeof cwd), pc::kDosOk);
    EXPECT_STREQ(cwd, "A:\\");  // ignored: nothing was read
}

TEST_F(ServicesTest, EntryWithoutHandlerLeavesTheErrorToTheVectorBefore) {
    // Another mode installs the entry with the handler set before: none at start.
    pc::dos_set_vector24(&fremderHandler);
    SysKritEin(0);
    EXPECT_EQ(pc::dos_get_vector24(), &i_SysKritEintritt);
    pc::dos_fault_not_ready(0, 1);
    EXPECT_EQ(pc::dos_chdir("A:\\"), 99);
    EXPECT_EQ(fremdAufrufe, 1);
    EXPECT_EQ(windowCount, 0);

    start();
    SysKritEin(0);  // DOS's own before it
    pc::dos_fault_not_ready(0, 1);
    EXPECT_EQ(pc::dos_chdir("A:\\"), pc::kDosNotReady);

    // A mode other than 505 keeps a handler set earlier.
    SysKritEin(KRIT_DIALOG);
    SysKritEin(7);
    pc::dos_fault_not_ready(0, 1);
    host().key("Enter");
    EXPECT_EQ(pc::dos_chdir("A:\\"), pc::kDosOk);
    EXPECT_TRUE(host().done());  // the box took the Enter
}

TEST_F(ServicesTest, DriveIsReadAndSelected) {
    EXPECT_EQ(SysLaufwerk(), 2);
    struct Fall {
        uint16_t setzen, danach;
    };
    // Z: is not mapped; 0x100 must not wrap to A:.
    for (const Fall f : {Fall{0, 0}, Fall{1, 1}, Fall{25, 1}, Fall{0x100, 1}, Fall{2, 2}}) {
        SysLaufwerkSetzen(f.setzen);
        EXPECT_EQ(SysLaufwerk(), f.danach) << f.setzen;
    }
}

}  // namespace
