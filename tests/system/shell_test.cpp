// The DOS shell on the script host: its box (keys, buttons, help, the line naming the
// program), the screen dissolving in the order of the shift register, what the interpreter
// finds and what comes back, and the two failures.
#include "system/shell.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dialog/dlg.h"
#include "input/mouse.h"
#include "input/pc_fixture.h"
#include "input/sound.h"
#include "platform/dos/dos.h"
#include "platform/pc/memory.h"
#include "screen/video.h"
#include "screen/winaktiv.h"
#include "system/shell_fixture.h"

namespace {

// The box: 60 x 8 at (9, 5); title on row 6, text rows 8 and 9 from column 12, the separator
// on row 10, the buttons on row 11: Eingabe 12-22, Esc 26-36, F1 40-47.
constexpr int kTitelZeile = 6, kTextZeile = 8, kTrennZeile = 10;
// The help window: 56 x 14 at (11, 7), its title on row 8.
constexpr int kHilfeTitelZeile = 8;

struct Zustand {
    std::vector<Cell> zellen;
    pc::Cursor cursor;
    bool cursorSichtbar;
    int zeigerZaehler;
    uint16_t mausX, mausY;
    uint16_t zeigerMaske;
    uint32_t zeit;
};

class ShellTest : public ::testing::Test {
  protected:
    void SetUp() override { start(); }
    void TearDown() override {
        i_WinNeustart();
        pc::mem_fail_nth(0);
        pc_.reset();
    }
    void start(const pc::Config& config = {}) {
        i_WinNeustart();
        pc_.reset();
        pc_ = std::make_unique<ShellMaschine>(config);
        i_WinNeustart();
        pc::mem_fail_nth(0);
        warnAktiv = 1;
        // Every cell different from its neighbours, so that any cell put back wrong shows.
        for (uint16_t y = 0; y < SCHIRM_ZEILEN; ++y)
            for (uint16_t x = 0; x < SCHIRM_SPALTEN; ++x)
                VidSetzeZelle(x, y, static_cast<uint8_t>('!' + (x * 7 + y) % 90),
                              static_cast<uint8_t>(0x10 + (x + 3 * y) % 0x60));
        VidSetzeCursor(33, 17);
        VidCursorForm(2, 5);
        MausInit();
        MausSoftCursor(0, 0x04B2);
        MausSetzen(30, 20);
        MausZeigen();
        pc::tone_log_clear();
        pc::mouse_clear_call_log();
    }
    ShellHost& host() const { return pc_->host; }

    Zustand zustand() const {
        const pc::MouseView m = pc::mouse_view();
        return {schirmZellen(), pc::cursor(0), pc::cursor_visible(), m.counter, m.x, m.y,
                m.cursor_mask,  host().now()};
    }
    // A part of a screen row without its trailing blanks.
    std::string zeile(int y, int x = 0, int breite = 80) const {
        std::string s = host().row(y, x, breite);
        while (!s.empty() && s.back() == ' ')
            s.pop_back();
        return s;
    }
    bool irgendwo(const std::string& text) const {
        return host().screen().find(text) != std::string::npos;
    }

    // The shell's answer, or nothing when the script ran out while a box still waited.
    static std::optional<uint16_t> shell(uint16_t effekt, const char* pfad) {
        try {
            return SysDosShell(effekt, pfad);
        } catch (const pc::ScriptEnd&) {
            return std::nullopt;
        }
    }
    static void erwarteGleich(const Zustand& a, const Zustand& b, const std::string& fall) {
        EXPECT_EQ(a.zellen, b.zellen) << fall;
        EXPECT_EQ((std::vector<int>{a.cursor.col, a.cursor.row, a.cursor.start, a.cursor.end}),
                  (std::vector<int>{b.cursor.col, b.cursor.row, b.cursor.start, b.cursor.end}))
            << fall;
        EXPECT_EQ(a.zeigerZaehler, b.zeigerZaehler) << fall;
        EXPECT_EQ(a.zeigerMaske, b.zeigerMaske) << fall;
    }

    std::unique_ptr<ShellMaschine> pc_;
};

TEST_F(ShellTest, ConfirmedTheInterpreterRunsOnABlankScreenAndEverythingComesBack) {
    for (const char* ja : {"Enter", "press:12,11", "press:22,11"}) {
        start();
        const Zustand vorher = zustand();
        uint32_t bestaetigt = 0;
        std::optional<Zustand> imBefehl;
        host().beimBefehl = [&] {
            imBefehl = zustand();
            // What a program in the shell might do to the mouse driver and its pointer.
            pc::mouse_host_update(2, 3, 0);
            MausSoftCursor(0, 0x0741);
        };
        host().call([&] {
            EXPECT_EQ(host().ch(9, 5), 0xDA) << ja;
            EXPECT_EQ(host().ch(68, 12), 0xD9) << ja;
            EXPECT_EQ(zeile(kTitelZeile, 10, 58), "                         DOS-Shell") << ja;
            EXPECT_EQ(zeile(kTextZeile, 12, 56), "Es wird das Betriebssystem aufgerufen.") << ja;
            EXPECT_EQ(zeile(11, 10, 58), "  <─┘=Eingabe   Esc=Abbruch   F1=Hilfe") << ja;
            bestaetigt = host().now();
        });
        host().steps(ja);
        EXPECT_EQ(shell(7, "C:\\TREIBER\\INSTALL.EXE"), 1) << ja;
        EXPECT_EQ(host().commands(), std::vector<std::string>{"command"}) << ja;

        ASSERT_TRUE(imBefehl) << ja;
        // Blanks on light grey, dissolved over 16 ticks; the cursor visible at the top left.
        EXPECT_EQ(imBefehl->zellen, std::vector<Cell>(SCHIRM_ZELLEN, 0x0720)) << ja;
        EXPECT_EQ(imBefehl->zeit - bestaetigt, 16u) << ja;
        EXPECT_EQ((std::vector<int>{imBefehl->cursor.col, imBefehl->cursor.row,
                                    imBefehl->cursor.start, imBefehl->cursor.end}),
                  (std::vector<int>{0, 0, 6, 7}))
            << ja;
        EXPECT_LT(imBefehl->zeigerZaehler, 0) << ja;

        // The box was gone before the screen was saved: the screen, cursor and mouse state
        // are as they were before it opened.
        erwarteGleich(zustand(), vorher, ja);
        // The driver is back where it was when the screen was put aside.
        EXPECT_EQ(zustand().mausX, imBefehl->mausX) << ja;
        EXPECT_EQ(zustand().mausY, imBefehl->mausY) << ja;
        EXPECT_EQ(windowCount, 0) << ja;
        const std::vector<uint16_t>& log = pc::mouse_call_log();
        EXPECT_NE(std::find(log.begin(), log.end(), 22), log.end()) << ja;
        EXPECT_NE(std::find(log.begin(), log.end(), 23), log.end()) << ja;
        EXPECT_EQ(toeneGestartet(), 0u) << ja;
    }
}

TEST_F(ShellTest, EffectZeroClearsAtOnceAndMonochromeHasTheUnderlineCursor) {
    struct Fall {
        bool mono;
        uint16_t effekt;
        uint32_t ticks;
        int start, ende;
    } const faelle[] = {{false, 0, 0, 6, 7}, {true, 0, 0, 11, 12}, {true, 7, 16, 11, 12}};
    for (const Fall& f : faelle) {
        const std::string fall =
            "mono " + std::to_string(f.mono) + " effect " + std::to_string(f.effekt);
        pc::Config c;
        c.mono = f.mono;
        start(c);
        const Zustand vorher = zustand();
        uint32_t bestaetigt = 0;
        std::optional<Zustand> imBefehl;
        host().beimBefehl = [&] { imBefehl = zustand(); };
        host().call([&] { bestaetigt = host().now(); });
        host().steps("Enter");
        EXPECT_EQ(shell(f.effekt, nullptr), 1) << fall;
        ASSERT_TRUE(imBefehl) << fall;
        EXPECT_EQ(imBefehl->zellen, std::vector<Cell>(SCHIRM_ZELLEN, 0x0720)) << fall;
        EXPECT_EQ(imBefehl->zeit - bestaetigt, f.ticks) << fall;
        EXPECT_EQ(imBefehl->cursor.start, f.start) << fall;
        EXPECT_EQ(imBefehl->cursor.end, f.ende) << fall;
        erwarteGleich(zustand(), vorher, fall);
    }
}

TEST_F(ShellTest, CancelledNothingHappens) {
    for (const char* nein : {"Esc", "press:26,11", "press:36,11"}) {
        start();
        const Zustand vorher = zustand();
        host().steps(nein);
        EXPECT_EQ(shell(7, "C:\\INSTALL.EXE"), 1) << nein;
        EXPECT_TRUE(host().commands().empty()) << nein;
        erwarteGleich(zustand(), vorher, nein);
        EXPECT_EQ(zustand().zeit, vorher.zeit) << nein;  // no dissolve began
        EXPECT_EQ(windowCount, 0) << nein;
    }
}

TEST_F(ShellTest, HelpByF1AndItsButtonAndBeepsBesideTheButtons) {
    const auto hilfeOffen = [&](const char* wie) {
        host().call([this, wie] {
            EXPECT_NE(zeile(kHilfeTitelZeile).find("Hilfe für Betriebssystem-Befehle"),
                      std::string::npos)
                << wie;
            EXPECT_EQ(windowCount, 2) << wie;
        });
        host().steps("Esc");
        host().call([this, wie] {
            EXPECT_EQ(windowCount, 1) << wie;
            EXPECT_EQ(zeile(kTextZeile, 12, 56), "Es wird das Betriebssystem aufgerufen.") << wie;
        });
    };
    host().steps("F1");
    hilfeOffen("F1");
    host().steps("press:40,11 release:40,11");
    hilfeOffen("the button's first column");
    host().steps("press:47,11 release:47,11");
    hilfeOffen("the button's last column");

    // Beside the buttons on their row, and a key the box does not take: a beep each. Presses
    // on other rows and the right button do nothing.
    size_t toene = 0;
    host().call([&] { toene = toeneGestartet(); });
    host().steps("press:48,11 release:48,11 press:23,11 release:23,11 press:37,11 release:37,11");
    host().steps("press:11,11 release:11,11 x F2");
    host().call([&] { EXPECT_EQ(toeneGestartet() - toene, 6u); });
    host().steps("press:12,10 release:12,10 press:12,12 release:12,12 press:40,9 release:40,9");
    host().steps("press:12,11,2 release:12,11");
    host().call([&] {
        EXPECT_EQ(toeneGestartet() - toene, 6u);
        EXPECT_EQ(windowCount, 1);
    });
    host().steps("Esc");
    EXPECT_EQ(shell(7, nullptr), 1);
    EXPECT_TRUE(host().commands().empty());
    EXPECT_TRUE(host().done());

    // Without warnAktiv the refusals are silent.
    start();
    warnAktiv = 0;
    host().steps("press:48,11 release:48,11 x Esc");
    EXPECT_EQ(shell(7, nullptr), 1);
    EXPECT_EQ(toeneGestartet(), 0u);
}

TEST_F(ShellTest, TheSecondLineNamesTheProgramFileAfterTheLastBackslash) {
    struct Fall {
        const char* pfad;
        const char* zeile;
    } const faelle[] = {
        {nullptr, "Geben Sie EXIT ein, um zum Programm zurückzukehren."},
        {"C:\\TREIBER\\INSTALL.EXE", "Geben Sie EXIT ein, um zu INSTALL.EXE zurückzukehren."},
        {"kaldo-install", "Geben Sie EXIT ein, um zu kaldo-install zurückzukehren."},
        {"C:\\INSTALL.", "Geben Sie EXIT ein, um zu INSTALL. zurückzukehren."},
        {"C:\\", "Geben Sie EXIT ein, um zu  zurückzukehren."},
        // Longer than the row has room for: cut, so that nothing wraps into the separator.
        {"kaldo-install-debug", "Geben Sie EXIT ein, um zu kaldo-install- zurückzukehren."},
    };
    std::string linie;
    for (int i = 0; i < 58; ++i)
        linie += "─";
    for (const Fall& f : faelle) {
        const std::string fall = f.pfad ? f.pfad : "(none)";
        start();
        host().call([&] {
            EXPECT_EQ(zeile(kTextZeile + 1, 12, 56), f.zeile) << fall;
            EXPECT_EQ(host().row(kTrennZeile, 10, 58), linie) << fall;
            EXPECT_EQ(zeile(kTitelZeile, 10, 58), "                         DOS-Shell") << fall;
        });
        host().steps("Esc");
        EXPECT_EQ(shell(7, f.pfad), 1) << fall;
    }
}

// The register as a Fibonacci shift register: the bit shifted in at the top is bit 0 XOR
// bit 2 of the value before. Gives, for each pass, which cells are blank after it.
std::vector<std::vector<bool>> registerModell() {
    std::vector<std::vector<bool>> paesse;
    std::vector<bool> leer(2000, false);
    unsigned r = 291;
    for (int pass = 0; pass < 16; ++pass) {
        for (int schritt = 0; schritt < 128; ++schritt) {
            const unsigned neu = (r ^ (r >> 2)) & 1;
            r = (r >> 1) | (neu << 10);
            if (r < 2000) leer[r] = true;
        }
        leer[0] = true;
        paesse.push_back(leer);
    }
    return paesse;
}

TEST_F(ShellTest, TheScreenDissolvesInTheRegistersOrderOnePassPerTick) {
    const std::vector<std::vector<bool>> modell = registerModell();
    ASSERT_EQ(std::count(modell.back().begin(), modell.back().end(), true), 2000);
    VidFuelleBild('X', 0x1E);
    std::vector<std::vector<Cell>> nachPass;
    std::vector<uint32_t> zeiten;
    host().beimTick = [&] {
        nachPass.push_back(schirmZellen());
        zeiten.push_back(host().now());
        // Put back after each pass: the next pass must blank it again.
        if (nachPass.size() < 16) VidSetzeZelle(0, 0, 'Y', 0x1E);
        // A key typed meanwhile waits in the keyboard buffer and changes nothing.
        if (nachPass.size() == 5) pc::key_push(0x1E61);
    };
    const uint32_t anfang = host().now();
    i_SysAufloesen(0x07);
    host().beimTick = nullptr;

    ASSERT_EQ(nachPass.size(), 16u);
    for (size_t k = 0; k < 16; ++k) {
        EXPECT_EQ(zeiten[k], anfang + k + 1) << "pass " << k;
        int falsch = 0;
        for (int i = 0; i < 2000; ++i) {
            const Cell soll = modell[k][i] ? 0x0720 : 0x1E58;
            if (nachPass[k][i] != soll && ++falsch <= 3)
                ADD_FAILURE() << "pass " << k << " cell " << i % 80 << "," << i / 80;
        }
        EXPECT_EQ(falsch, 0) << "pass " << k;
    }
    EXPECT_EQ(schirmZellen(), std::vector<Cell>(SCHIRM_ZELLEN, 0x0720));
    uint16_t taste = 0;
    EXPECT_TRUE(pc::bios_key_peek(&taste));
    EXPECT_EQ(taste, 0x1E61);
    EXPECT_EQ(pc::key_waiting_count(), 1);
}

TEST_F(ShellTest, TheDissolveWithAttributeZeroKeepsEachCellsAttribute) {
    const std::vector<Cell> vorher = schirmZellen();
    i_SysAufloesen(0);
    const std::vector<Cell> nachher = schirmZellen();
    for (int i = 0; i < 2000; ++i) {
        EXPECT_EQ(nachher[i] & 0xFF, ' ') << i;
        EXPECT_EQ(nachher[i] >> 8, vorher[i] >> 8) << i;
    }
}

TEST_F(ShellTest, NoMemoryForTheScreenBufferTheNoticeAndNoShell) {
    ASSERT_EQ(tauschPuffer, nullptr);
    const Zustand vorher = zustand();
    host().call([&] {
        // Four lines, the longest of 38: the notice at (19, 8), its lines from column 21.
        EXPECT_EQ(zeile(10, 21, 38), "Der Bildschirm des aktuellen Programms");
        EXPECT_EQ(zeile(11, 21, 38), "konnte nicht gesichert werden.");
        EXPECT_EQ(zeile(12, 21, 38), "Der DOS-Befehslinterpreter wird nicht");
        EXPECT_EQ(zeile(13, 21, 38), "gestartet.");
        EXPECT_EQ(host().attr(19, 8), paletteTabelle[PAL_BLAU].errorBox);
        EXPECT_FALSE(irgendwo("DOS-Shell"));
        EXPECT_EQ(windowCount, 1);
    });
    host().steps("Esc Enter");
    pc::mem_fail_nth(1);
    EXPECT_EQ(shell(7, "C:\\INSTALL.EXE"), 0);
    EXPECT_TRUE(host().done());
    EXPECT_TRUE(host().commands().empty());
    erwarteGleich(zustand(), vorher, "no buffer");
}

TEST_F(ShellTest, NoWindowForTheBoxNothingHappens) {
    // The buffer exists; then the box's record (1) or the image under it (2) finds no memory.
    for (long n : {1L, 2L}) {
        start();
        Window* w = WinEinrichten(0, 0, 5, 5);
        ASSERT_NE(w, nullptr);
        ASSERT_NE(WinAktivieren(w), 0);
        WinEntfernen(w);
        const Zustand vorher = zustand();
        const long bloecke = pc::mem_live_blocks();
        pc::mem_fail_nth(n);
        EXPECT_EQ(shell(7, "C:\\INSTALL.EXE"), 1) << n;
        EXPECT_TRUE(host().commands().empty()) << n;
        erwarteGleich(zustand(), vorher, "allocation " + std::to_string(n));
        EXPECT_EQ(pc::mem_live_blocks(), bloecke) << n;
        EXPECT_EQ(windowCount, 0) << n;
    }
}

TEST_F(ShellTest, TheInterpreterDoesNotStartTheScreenComesBackThenTheNotice) {
    const Zustand vorher = zustand();
    host().set_command_result(-1);
    host().steps("Enter");
    host().call([&] {
        // Two lines, the longest of 33: the notice at (21, 9), its lines from column 23.
        EXPECT_EQ(zeile(11, 23, 33), "Der DOS-Befehlsinterpreter konnte");
        EXPECT_EQ(zeile(12, 23, 33), "nicht geladen werden.");
        EXPECT_EQ(host().attr(21, 9), paletteTabelle[PAL_BLAU].errorBox);
        // Around the notice (and its shadow) the program's screen is back.
        const std::vector<Cell> jetzt = schirmZellen();
        for (int i = 0; i < 2000; ++i) {
            const int x = i % 80, y = i / 80;
            if (x >= 21 && x <= 59 && y >= 9 && y <= 17) continue;
            EXPECT_EQ(jetzt[i], vorher.zellen[i]) << x << "," << y;
        }
        EXPECT_EQ(pc::mouse_view().counter, 0);
    });
    host().steps("Enter");
    EXPECT_EQ(shell(7, "C:\\INSTALL.EXE"), 0);
    EXPECT_TRUE(host().done());
    EXPECT_EQ(host().commands(), std::vector<std::string>{"command"});
    erwarteGleich(zustand(), vorher, "no interpreter");
}

TEST_F(ShellTest, APointerHiddenBeforeStaysHidden) {
    MausVerbergen();
    const Zustand vorher = zustand();
    host().steps("Enter");
    EXPECT_EQ(shell(0, nullptr), 1);
    erwarteGleich(zustand(), vorher, "hidden pointer");
    EXPECT_LT(pc::mouse_view().counter, 0);
}

}  // namespace
