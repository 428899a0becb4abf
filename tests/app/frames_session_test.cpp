// Frames as the terminal host sends them (its FramePacer), counted on the script host: a
// picture reaches the terminal once, when the program waits, never the states it passes
// through while it draws.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <vector>

#include "app/installer.h"
#include "app/installer_fixture.h"
#include "input/pc_fixture.h"
#include "menu/menu_session_util.h"
#include "platform/pc/pc.h"
#include "platform/terminal/terminal_pacer.h"
#include "screen/winaktiv.h"

namespace {

using pc::term::FramePacer;
using namespace std::chrono_literals;

// Presents where the terminal host would, on a clock of its own: each poll takes a
// microsecond, each wait for input a second (the user reads). A frame counts when it changes
// a cell of what was shown.
class Bildzaehler : public pc::ScriptHost {
  public:
    Bildzaehler() { pacer_.start(jetzt_); }
    void pump(pc::Poll poll) override {
        jetzt_ += 1us;
        if (pacer_.waits(jetzt_)) {
            present();
            jetzt_ += 1s;
            pacer_.woke(jetzt_, false);
        }
        const Eingabe vorher = eingabe();
        ScriptHost::pump(poll);
        const bool neu = !(eingabe() == vorher);
        if (pacer_.due(jetzt_)) present();
        pacer_.polled(jetzt_, neu);
    }
    void present() override {
        ScriptHost::present();
        pacer_.presented(jetzt_);
        const std::vector<uint16_t> zellen(pc::displayed_cells(), pc::displayed_cells() + 2000);
        if (zellen == gezeigt_) return;
        gezeigt_ = zellen;
        bilder.push_back(zellen);
    }
    void refresh() override {
        if (pacer_.due(jetzt_)) present();
    }
    // The program works this long without waiting (a long copy).
    void arbeiten(std::chrono::microseconds dauer) { jetzt_ += dauer; }

    std::vector<std::vector<uint16_t>> bilder;

  private:
    struct Eingabe {
        int tasten;
        uint16_t x, y;
        uint8_t knoepfe;
        bool operator==(const Eingabe&) const = default;
    };
    static Eingabe eingabe() {
        const pc::MouseView m = pc::mouse_view();
        return {pc::key_waiting_count(), m.x, m.y, m.buttons};
    }
    FramePacer pacer_;
    FramePacer::TimePoint jetzt_{};
    std::vector<uint16_t> gezeigt_;
};

TEST(FramesSessionTest, TheFirstScreenAndAnOpenedDocumentationGoOutAsOneFrameEach) {
    installer_test::Laufwerke laufwerke;
    installer_test::nummerierteDoku(laufwerke.wurzel / "A/KALDO.DOK", 60);
    i_WinNeustart();
    Bildzaehler host;
    pc::reset(laufwerke.config("A:\\"), host);
    library_restart();
    eingabeNeustart();
    std::size_t vorher = 0;
    const auto bilder = [&](std::size_t n, const char* was) {
        host.call([&, n, was] {
            EXPECT_EQ(host.bilder.size() - vorher, n) << was;
            vorher = host.bilder.size();
        });
    };
    // The about notice over the desktop, never the bare desktop first.
    bilder(1, "the start");
    host.steps("Enter Esc Alt+D");
    host.call([&] { vorher = host.bilder.size(); });
    // "Info lesen": the documentation without its wait box, the load being quick.
    host.steps("i");
    bilder(1, "the documentation");
    // Work that goes on shows every kHoldAtMost.
    host.call([&] {
        pc::bios_teletype('x');
        host.arbeiten(3ms);
        pc::refresh();
        EXPECT_EQ(host.bilder.size(), vorher) << "held back";
        host.arbeiten(FramePacer::kHoldAtMost);
        pc::refresh();
        EXPECT_EQ(host.bilder.size(), vorher + 1) << "shown while the work goes on";
    });
    InstallerStart("A:\\INSTALL.EXE");
    int code = -1;
    EXPECT_TRUE(installer_test::laeuftBisSkriptEnde(&code));
    EXPECT_TRUE(host.done());
    i_MausZuruecksetzen();
    pc::shutdown();
    i_WinNeustart();
}

}  // namespace
