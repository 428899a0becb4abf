// kaldo-shot: a screen dump of the emulated PC (the script host's dump with attributes, as
// pictures::dump writes it) as a PNG.
//   kaldo-shot [--font FILE] DUMP|- PNG
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "pictures/font.h"
#include "pictures/shot.h"

namespace {

// Returns the exit status for main to pass on: 2 for a wrong command line, where 1 stands for a
// dump, font or PNG that failed.
int usage() {
    std::fputs(
        "Usage: kaldo-shot [--font FILE] DUMP PNG\n"
        "Draws a screen dump of the emulated PC (25 rows of characters, each followed by its\n"
        "attributes in hex, then \"mono\" and \"pointer ...\" when they apply) as a PNG with\n"
        "a PSF console font (default /usr/share/consolefonts/default8x16.psf.gz). DUMP - reads\n"
        "standard input.\n",
        stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string font_path = pictures::kVgaFontPath;
    int i = 1;
    // The option counts only in first place and with a value after it. With "--font F DUMP PNG"
    // argc is 5 and i moves to 3, which leaves the two names wanted below.
    if (i + 1 < argc && std::strcmp(argv[i], "--font") == 0) {
        font_path = argv[i + 1];
        i += 2;
    }
    if (argc - i != 2) return usage();
    const std::string in_path = argv[i], out_path = argv[i + 1];

    std::ostringstream text;
    if (in_path == "-") {
        text << std::cin.rdbuf();
    } else {
        std::ifstream in(in_path, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "kaldo-shot: %s: cannot be opened\n", in_path.c_str());
            return 1;
        }
        text << in.rdbuf();
    }
    std::string error;
    // The temporary string lives until the call returns, and the Screen holds its cells itself, so
    // no view of the text is needed later.
    const auto screen = pictures::parse_dump(text.str(), error);
    if (!screen) {
        std::fprintf(stderr, "kaldo-shot: %s: %s\n", in_path.c_str(), error.c_str());
        return 1;
    }
    const auto font = pictures::load_screen_font(font_path, error);
    // The order matters: without a font the || stops before *font is read, and error then holds
    // the loader's reason, otherwise the writer's.
    if (!font || !pictures::write_png(pictures::render(*screen, *font), out_path, error)) {
        std::fprintf(stderr, "kaldo-shot: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
