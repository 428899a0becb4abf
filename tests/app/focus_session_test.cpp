// The focus cell as the installer names it, on the script host: each highlight and each first
// text row a user meets, after real keys, compared with the cell where the screen shows the
// highlighted item's text; moving a highlight moves the focus, and closing a window or a
// pull-down gives it back to what had it before.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/installer.h"
#include "app/installer_fixture.h"
#include "input/pc_fixture.h"
#include "menu/menu_session_util.h"
#include "platform/dos/dos.h"
#include "platform/pc/cp437.h"
#include "platform/pc/pc.h"
#include "platform/script/script_host.h"
#include "screen/palette.h"
#include "screen/winaktiv.h"

namespace {

namespace fs = std::filesystem;
using Fokus = std::optional<pc::FocusCell>;
using Finder = std::function<Fokus(pc::ScriptHost&)>;

std::string zeigen(const Fokus& f) {
    if (!f) return "none";
    return "row " + std::to_string(f->row) + ", column " + std::to_string(f->col);
}

// The cell where the text (UTF-8) starts on the screen, plus versatz columns: searched from
// the top row down; with attr >= 0 only where that cell has the attribute. Not found: the
// test fails, and the cell named is off the screen.
Finder text(const std::string& utf8, int attr = -1, int versatz = 0) {
    return [=](pc::ScriptHost& h) -> Fokus {
        const std::string t = pc::utf8_to_cp437(utf8);
        for (int y = 0; y < 25; ++y) {
            for (int x = 0; x + static_cast<int>(t.size()) <= 80; ++x) {
                bool gleich = true;
                for (std::size_t i = 0; i < t.size() && gleich; ++i)
                    gleich = h.ch(x + static_cast<int>(i), y) == static_cast<uint8_t>(t[i]);
                if (gleich && (attr < 0 || h.attr(x, y) == attr))
                    return pc::FocusCell{static_cast<uint8_t>(y),
                                         static_cast<uint8_t>(x + versatz)};
            }
        }
        ADD_FAILURE() << "not on the screen: " << utf8;
        return pc::FocusCell{255, 255};
    };
}

// The highlighted title of the bar and the highlighted row of a pull-down or list.
Finder titel(const std::string& t) {
    return text(t, paletteTabelle[PAL_BLAU].menuBarSelected & 0xFF);
}
Finder hell(const std::string& t) {
    return text(t, paletteTabelle[PAL_BLAU].menuSelected & 0xFF);
}
// The marker between the parentheses of a radio option.
Finder marke(const std::string& klammern) {
    return text(klammern, -1, 1);
}
Fokus keiner(pc::ScriptHost&) {
    return std::nullopt;
}

struct Schritt {
    std::string tasten;
    Finder erwartet;                 // none: nothing checked after these keys
    std::function<void()> vorher{};  // runs just before the keys are taken
};
struct Fall {
    std::string name;
    std::vector<Schritt> schritte;
};

const Schritt kEroeffnung{"Enter Esc", nullptr};

// The installer on its opening screens: A: with three directories and a documentation file,
// the start directory; B:; C: with TREIBER.
class FocusSessionTest : public ::testing::Test {
  protected:
    FocusSessionTest() {
        std::string vorlage = (fs::temp_directory_path() / "kaldo-focus-XXXXXX").string();
        wurzel_ = ::mkdtemp(vorlage.data());
        for (const char* d : {"A/AAA", "A/BBB", "A/CCC", "B", "C/TREIBER"})
            fs::create_directories(wurzel_ / d);
        std::ofstream(wurzel_ / "A/KALDO.DOK") << "Erste Zeile der Dokumentation\nZweite\n";
    }
    ~FocusSessionTest() override {
        pc::dos_set_vector24(nullptr);
        eingabeNeustart();
        i_WinNeustart();
        fs::remove_all(wurzel_);
    }

    void durchlaufen(const Fall& f) {
        SCOPED_TRACE(f.name);
        i_WinNeustart();
        pc::Config c;
        c.drives[0] = (wurzel_ / "A").string();
        c.drives[1] = (wurzel_ / "B").string();
        c.drives[2] = (wurzel_ / "C").string();
        c.start = "A:\\";
        Maschine pc(c);
        eingabeNeustart();
        for (const Schritt& s : f.schritte) {
            if (s.vorher) pc.host.call(s.vorher);
            pc.host.steps(s.tasten);
            if (!s.erwartet) continue;
            pc.host.call([&pc, &s] {
                EXPECT_EQ(zeigen(pc.host.focus()), zeigen(s.erwartet(pc.host)))
                    << "after \"" << s.tasten << "\"";
            });
        }
        InstallerStart("A:\\INSTALL.EXE");
        int code = -1;
        EXPECT_TRUE(installer_test::laeuftBisSkriptEnde(&code));
        EXPECT_TRUE(pc.host.done());
        ShutDown();
    }

    fs::path wurzel_;
};

TEST_F(FocusSessionTest, EachHighlightAndFirstTextRowHasTheFocusAndClosingGivesItBack) {
    const Fall faelle[] = {
        {"the opening screens: the about notice, the usage page, then the bare screen",
         {{"", text("                  ║   ╔╝    ╔═════╗")},
          {"Enter", text("Vorgehensweise zum Kopieren eines oder mehrerer")},
          {"Esc", keiner}}},
        // Ends with a title highlighted: the next case starts from a program started again.
        {"over the documentation: its first cell, lent to the menu and given back",
         {kEroeffnung,
          {"Alt+D i", text("Erste Zeile der Dokumentation")},
          {"Alt+D i", keiner},
          {"Alt+D i", text("Erste Zeile der Dokumentation")},
          {"Alt+O", hell("Diskette")},
          {"Esc", text("Erste Zeile der Dokumentation")},
          {"F10", titel("Datei")}}},
        {"the bar's titles by F10 and the arrows; Esc gives the focus back",
         {kEroeffnung,
          {"F10", titel("Datei")},
          {"Right", titel("Optionen")},
          {"Left Left", titel("F1=Hilfe")},
          {"Esc", keiner}}},
        {"Alt alone highlights the first title",
         {kEroeffnung, {"alt-down alt-up", titel("Datei")}, {"Esc", keiner}}},
        {"the pull-down's highlighted item, moved by Down, Up and End; F10 back to the title",
         {kEroeffnung,
          {"Alt+D", hell("Infodatei lesen")},
          {"Down", hell("Treiber kopieren")},
          {"End", hell("Ende")},
          {"Up", hell("Betriebssystem")},
          {"Right", hell("Diskette")},
          {"F10", titel("Optionen")},
          {"Enter", hell("Diskette")},
          {"Esc", keiner}}},
        {"by the mouse: the item under the pointer, none beside the items or off the title",
         {kEroeffnung,
          {"press:3,0 move:5,2", hell("Infodatei lesen")},
          {"move:5,3", hell("Treiber kopieren")},
          {"move:40,15", keiner},
          {"release:40,15", keiner},
          {"F10", titel("Datei")},
          {"press:40,15", keiner},
          {"release:40,15", keiner}}},
        {"the floppy dialog's marker follows Down and Up; its help and the cancel notice",
         {kEroeffnung,
          {"Alt+O d", marke("(√) A")},
          {"Down", marke("(√) B")},
          {"Up", marke("(√) A")},
          {"F1", text("Diese Funktion ermittelt automatisch die vorhandenen")},
          {"Esc", marke("(√) A")},
          {"Esc", text(" Funktion wurde abgebrochen!")},
          {"Enter", keiner}}},
        // The browser is left before the script ends: its list is freed only on its way out.
        {"the browser's bar moves with Down and comes back after its help",
         {kEroeffnung,
          {"Alt+O d Enter Alt+O q", hell("[AAA]")},
          {"Down", hell("[BBB]")},
          {"End", hell("[CCC]")},
          {"F1", text("Mit dieser Funktion wird das Quellverzeichnis")},
          {"Esc", hell("[CCC]")},
          {"Home", hell("[AAA]")},
          {"Esc", text(" Funktion wurde abgebrochen!")},
          {"Enter", keiner}}},
        {"the drive error box: the line that asks",
         {kEroeffnung,
          {"Alt+O d Enter", nullptr},
          {"Alt+O q", text("Bitte wählen Sie die gewünschte Aktion."),
           [] { pc::dos_fault_not_ready(0, 1); }},
          {"Enter", hell("[AAA]")},
          {"Esc Enter", keiner}}},
        {"the help index's bar, the topic it opens and Hilfe für Hilfe over that page",
         {kEroeffnung,
          {"Alt+F1", hell(" ■  Dokumentation lesen")},
          {"Down", hell(" ■  Treiber kopieren")},
          {"Up", hell(" ■  Dokumentation lesen")},
          {"Down Down Enter", text("Diese Funktion ermöglicht es Ihnen, vorübergehend")},
          {"F1", text("    Folgende Tasten stehen zu Ihrer Verfügung:")},
          {"Esc", text("Diese Funktion ermöglicht es Ihnen, vorübergehend")},
          {"Esc", keiner}}},
        {"the palette dialog's marker follows Down and comes back after its help",
         {kEroeffnung,
          {"Alt+O p", marke("(•)   blaue")},
          {"Down", marke("(•)   weisse")},
          {"F1", text(" Benutzen Sie diese Dialog-Box um die Farben,")},
          {"Esc", marke("(•)   weisse")},
          {"Esc", keiner}}},
        {"the mouse-speed scale's value follows Right and Left",
         {kEroeffnung,
          {"Alt+O m", text("▓")},
          {"Right Right", text("▓")},
          {"Left", text("▓")},
          {"F1", text(" Benutzen Sie diese Dialog-Box um zu bestimmen,")},
          {"Esc", text("▓")}}},
        {"the DOS shell box's first line, given back after its help",
         {kEroeffnung,
          {"Alt+D b", text("Es wird das Betriebssystem aufgerufen.")},
          {"F1", text("Diese Funktion ermöglicht es Ihnen, vorübergehend")},
          {"Esc", text("Es wird das Betriebssystem aufgerufen.")},
          {"Esc", keiner}}},
    };
    for (const Fall& f : faelle)
        durchlaufen(f);
}

}  // namespace
