// Installs an archive into a writable image drive as the installer's copy does, on the script
// host: imageinstall_prog FLOPPY_DIR IMAGE "A:\\ARCHIVE C:\\TARGET". Exit 0 when the
// program ran and its image change went in, 1 when dos_system failed. For the kill loop.
#include <cstdio>

#include "platform/dos/dos.h"
#include "platform/pc/pc.h"
#include "platform/script/script_host.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: imageinstall_prog FLOPPY_DIR IMAGE COMMAND_LINE\n");
        return 2;
    }
    pc::ScriptHost host;
    pc::Config config;
    config.drives[0] = argv[1];
    config.drives[2] = argv[2];
    config.writable[2] = true;
    config.start = "A:\\";
    pc::reset(config, host);
    const int r = pc::dos_system(argv[3]);
    pc::shutdown();
    return r == -1 ? 1 : 0;
}
