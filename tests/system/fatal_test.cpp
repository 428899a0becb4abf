#include "system/fatal.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "input/pc_fixture.h"
#include "platform/pc/memory.h"
#include "screen/palette.h"
#include "screen/region.h"
#include "screen/winaktiv.h"
#include "screen/window.h"

namespace {

// The line number the swap-buffer check of the window stack reports, as documented for it.
constexpr int kZeileDerPruefung = 136;

std::string aufgefuellt(std::string text, std::size_t breite) {
    // Only ASCII and the one umlaut of the texts: count code points, not bytes.
    std::size_t zeichen = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++zeichen;
    text.append(breite - zeichen, ' ');
    return text;
}

class FatalTest : public ::testing::Test {
  protected:
    void start(bool mono = false) {
        i_WinNeustart();
        pc_.reset();
        pc::Config c = ohneMaus();
        c.mono = mono;
        pc_ = std::make_unique<Maschine>(c);
        i_WinNeustart();
        pc::mem_fail_nth(0);
        pc::mem_fail_from(0);
        for (int i = 0; i < 2000; ++i)
            VidSetzeZelle(i % 80, i / 80, static_cast<uint8_t>('a' + i % 26), 0x1E);
        live_ = pc::mem_live_blocks();
    }
    void SetUp() override { start(); }
    void TearDown() override {
        pc::mem_fail_nth(0);
        pc::mem_fail_from(0);
        i_WinNeustart();
        EXPECT_EQ(pc::mem_live_blocks(), live_) << "leak";
        pc_.reset();
    }

    // Runs f to the program's end; gives the exit code (-1 when f returned).
    static int ausgang(const std::function<void()>& f) {
        try {
            f();
        } catch (const pc::ProgramExit& e) {
            return e.code;
        }
        return -1;
    }

    std::string zeile(int y, int x = 0, int breite = 80) const {
        return pc_->host.row(y, x, breite);
    }

    // Interior rows 0 to 9 of the report window as text.
    void fensterIst(const std::vector<std::string>& soll) const {
        for (int r = 0; r < 10; ++r)
            EXPECT_EQ(zeile(7 + r, 4, 66), aufgefuellt(soll[r], 66)) << "interior row " << r;
    }

    // Screen cleared to 07h blanks except the report's lines from the top left.
    void textIst(const std::vector<std::string>& soll) const {
        for (int y = 0; y < 25; ++y) {
            const std::string s = y < static_cast<int>(soll.size()) ? soll[y] : "";
            EXPECT_EQ(zeile(y), aufgefuellt(s, 80)) << "row " << y;
            for (int x = 0; x < 80; ++x)
                ASSERT_EQ(pc_->host.attr(x, y), 0x07) << x << "," << y;
        }
    }

    std::unique_ptr<Maschine> pc_;
    long live_ = 0;
};

TEST_F(FatalTest, NoSwapBufferReportsInARedWindow) {
    const int n = kZeileDerPruefung;
    ASSERT_GT(n, 0);
    Window* w = WinEinrichten(10, 5, 20, 8);
    pc::mem_fail_nth(1);  // tauschPuffer
    EXPECT_EQ(ausgang([w] { WinAktivieren(w); }), 1);

    std::string linie;
    for (int i = 0; i < 66; ++i)
        linie += "─";
    fensterIst({
        "                    Velmora Laufzeitfehler",
        linie,
        "  Position des Fehlers:",
        "    Funktion: WinAktivieren() in Datei: winaktiv, Zeile: " + std::to_string(n),
        "",
        "  Ursache des Fehlers:",
        "    Speicherplatz konnte nicht allokiert werden.",
        "",
        "  Die Ausführung des Programms wurde beendet.",
        "",
    });
    EXPECT_EQ(zeile(6, 3, 68), "┌" + linie + "┐");
    EXPECT_EQ(zeile(17, 3, 68), "└" + linie + "┘");
    for (int x = 4; x < 70; ++x) {
        EXPECT_EQ(pc_->host.attr(x, 7), 0x0F) << x;  // heading row
        EXPECT_EQ(pc_->host.attr(x, 8), 0x4F) << x;  // errorBox of the blue palette
    }
    EXPECT_EQ(pc_->host.attr(3, 6), 0x4F);
    EXPECT_EQ(pc_->host.attr(71, 7), 0x08);  // shadow
    EXPECT_EQ(pc_->host.attr(40, 18), 0x08);
    EXPECT_EQ(pc_->host.ch(0, 19), 'a' + (19 * 80) % 26);  // below: the desktop as it was
    const pc::Cursor c = pc::cursor(0);
    EXPECT_EQ(c.col, 0);
    EXPECT_EQ(c.row, 20);
    EXPECT_EQ(c.start, 6);
    EXPECT_EQ(c.end, 7);
    // The report window stays; the window that could not be shown is not on the stack.
    ASSERT_EQ(windowCount, 1);
    EXPECT_EQ(windowStack[1]->x, 3);
    EXPECT_EQ(w->status, 0);
    WinEntfernen(w);
}

TEST_F(FatalTest, NoMemoryAtAllReportsAsText) {
    const int n = kZeileDerPruefung;
    Window* w = WinEinrichten(10, 5, 20, 8);
    pc::mem_fail_from(1);
    EXPECT_EQ(ausgang([w] { WinAktivieren(w); }), 1);
    pc::mem_fail_from(0);
    textIst({
        "Schwerer Laufzeitfehler Velmora. Programm wurde abgebrochen.",
        "Fehlerart: Speicherplatz konnte nicht allokiert werden.",
        "Funktion: WinAktivieren()",
        "Datei: winaktiv",
        "Zeile: " + std::to_string(n),
    });
    EXPECT_EQ(windowCount, 0);
    WinEntfernen(w);
}

TEST_F(FatalTest, ModuleNameCasePerFormAndMonochromeWindow) {
    // Window form: module in lower case; text form: as passed.
    start(true);
    EXPECT_EQ(ausgang([] { SysLaufzeitfehler(1, "MnuMarker()", "MNUmark", 77); }), 1);
    EXPECT_EQ(zeile(10, 4, 66),
              aufgefuellt("    Funktion: MnuMarker() in Datei: mnumark, Zeile: 77", 66));
    EXPECT_EQ(zeile(13, 4, 66), aufgefuellt("    Zeiger zeigt nicht mehr auf Struktur.", 66));
    EXPECT_EQ(pc_->host.attr(3, 6), 0x70);  // errorBox of the monochrome palette
    EXPECT_EQ(pc_->host.attr(4, 7), 0x0F);
    EXPECT_EQ(pc_->host.ch(71, 7), 0xB0);  // shadow as ░ on mode 7
    const pc::Cursor c = pc::cursor(0);
    EXPECT_EQ(c.row, 20);
    EXPECT_EQ(c.start, 12);  // underline shape on a monochrome display
    EXPECT_EQ(c.end, 13);

    start();
    pc::mem_fail_from(1);
    EXPECT_EQ(ausgang([] { SysLaufzeitfehler(10, "i_MnuCalcTitlePos()", "MNUmark", 5); }), 1);
    pc::mem_fail_from(0);
    textIst({
        "Schwerer Laufzeitfehler Velmora. Programm wurde abgebrochen.",
        "Fehlerart: Menüzeile kann keine weiteren Titel mehr aufnehmen",
        "Funktion: i_MnuCalcTitlePos()",
        "Datei: MNUmark",
        "Zeile: 5",
    });
}

// When the report window cannot be shown, writing into it would land in whatever window is on
// top: the report falls back to text, and names the first error.
TEST_F(FatalTest, AWindowThatCannotBeShownFallsBackToText) {
    const std::vector<std::string> soll = {
        "Schwerer Laufzeitfehler Velmora. Programm wurde abgebrochen.",
        "Fehlerart: Verkettete Liste MKBs zerstört",
        "Funktion: i_MnuSetzeZeiger()",
        "Datei: mnuaktiv",
        "Zeile: 321",
    };
    auto bericht = [] { SysLaufzeitfehler(8, "i_MnuSetzeZeiger()", "mnuaktiv", 321); };

    // 15 windows already shown.
    for (int i = 0; i < 15; ++i)
        ASSERT_NE(WinAktivieren(WinEinrichten(static_cast<uint16_t>(i), 0, 10, 5)), 0);
    EXPECT_EQ(ausgang(bericht), 1);
    textIst(soll);
    EXPECT_EQ(windowCount, 15);

    // No memory for the window's buffer.
    start();
    Window* w = WinEinrichten(0, 0, 10, 5);
    ASSERT_NE(WinAktivieren(w), 0);  // the swap buffer exists
    pc::mem_fail_nth(2);             // record, then its buffer
    EXPECT_EQ(ausgang(bericht), 1);
    textIst(soll);
    EXPECT_EQ(windowCount, 1);

    // No memory for the swap buffer while the report window is being shown: the check in
    // WinAktivieren fires inside the report.
    start();
    pc::mem_fail_nth(2);  // record, then tauschPuffer
    EXPECT_EQ(ausgang(bericht), 1);
    textIst(soll);
    EXPECT_EQ(windowCount, 0);
}

}  // namespace
