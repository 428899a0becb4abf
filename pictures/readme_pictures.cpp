// readme_pictures: the README's pictures, made from a real session of the installer on the
// script host with the sample diskette on A: and a fresh hard disk C:. Each picture is taken
// only when the screen shows what it is meant to show, so a changed program makes this fail
// instead of leaving a picture that no longer tells the truth.
//   readme_pictures DISKETTE_DIR OUTPUT_DIR
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "app/installer.h"
#include "pictures/capture.h"
#include "platform/pc/pc.h"
#include "platform/script/script_host.h"

namespace {

namespace fs = std::filesystem;

int failures = 0;

// Writes OUTPUT_DIR/NAME.png when the screen shows the text.
void take(const pc::ScriptHost& host, const fs::path& dir, const char* name, const char* text) {
    const std::string path = (dir / (std::string(name) + ".png")).string();
    if (host.screen().find(text) == std::string::npos) {
        std::fprintf(stderr, "readme_pictures: %s: the screen does not show \"%s\":\n%s", name,
                     text, host.screen().c_str());
        ++failures;
    } else if (!pictures::write_png(host, path)) {
        ++failures;
    } else {
        std::printf("%s\n", path.c_str());
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("Usage: readme_pictures DISKETTE_DIR OUTPUT_DIR\n", stderr);
        return 2;
    }
    const fs::path diskette = fs::absolute(argv[1]), out = argv[2];
    std::error_code ec;
    fs::create_directories(out, ec);
    if (ec) {
        std::fprintf(stderr, "readme_pictures: %s: %s\n", argv[2], ec.message().c_str());
        return 1;
    }
    std::string temp = (fs::temp_directory_path() / "kaldo-pictures-XXXXXX").string();
    if (::mkdtemp(temp.data()) == nullptr) {
        std::perror("readme_pictures: mkdtemp");
        return 1;
    }
    const fs::path c = fs::path(temp) / "C";
    fs::create_directories(c / "TREIBER");

    pc::Config config;
    config.drives[0] = diskette.string();
    config.drives[2] = c.string();
    config.start = "C:\\TREIBER";
    int code = 0;
    {
        pc::ScriptHost host;
        pc::reset(config, host);
        // The pointer starts in the top left corner; out there it looks like a flaw.
        host.mouse_move(66, 22).call([&] { take(host, out, "about", "Installationsprogramm"); });
        host.steps("Enter Esc");
        host.steps("Alt+O").call([&] { take(host, out, "menu", "Maussteuerung"); });
        // Datei, Treiber kopieren: the floppy and hard-disk dialogs take A: and C:, the source
        // browser shows the diskette, WP51 is chosen, the target is C:\TREIBER.
        host.steps("Esc Alt+D t Enter Enter").call([&] {
            take(host, out, "source", "Quellverzeichnis wählen");
        });
        host.steps("Down Down Down Down Down Down Enter F5 F5").call([&] {
            take(host, out, "documentation", "WP51.DOK");
        });
        host.key("Enter").call([&] { take(host, out, "copied", "Kopiervorgang beendet"); });
        InstallerStart("INSTALL.EXE");
        try {
            while (InstallerLoopPass(&code)) {
            }
            std::fputs("readme_pictures: the installer ended before the last picture\n", stderr);
            ++failures;
        } catch (const pc::ScriptEnd&) {
        }
        pc::shutdown();
    }
    fs::remove_all(temp, ec);
    return failures == 0 ? 0 : 1;
}
