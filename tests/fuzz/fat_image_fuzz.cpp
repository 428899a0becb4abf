// Fuzz target for the disk image reader (libFuzzer): the bytes are an image. Beyond crashes,
// leaks, hangs and reads outside the bytes (the sanitizers see those) it checks what a reader
// must keep: no long-name part and no end mark among the entries, and a file that reads gives
// exactly its stored size.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/dos/fat_image.h"

namespace {

using pc::dos_impl::FatEntry;
using pc::dos_impl::FatImage;

void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "fat_image_fuzz: %s\n", what);
    std::abort();
}

// Every folder down to a depth DOS paths can reach, every file in it.
void walk(const FatImage& image, std::vector<std::string>& dirs) {
    std::vector<FatEntry> entries;
    if (image.list(dirs, entries) != pc::kDosOk) return;
    for (const FatEntry& e : entries) {
        check(e.attrib != 0x0F, "a long-name part listed");
        check(!e.name.empty() && e.name[0] != '\0', "an end mark listed");
        if (e.directory()) {
            if (e.name == "." || e.name == ".." || dirs.size() >= 8) continue;
            dirs.push_back(e.name);
            walk(image, dirs);
            dirs.pop_back();
        } else {
            std::string bytes;
            const uint16_t error = image.read(e, bytes);
            check(error == pc::kDosOk ? bytes.size() == e.size : bytes.empty(),
                  "a read of another size than stored");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    FatImage image;
    if (image.open_bytes(std::string(reinterpret_cast<const char*>(data), size)) != pc::kDosOk)
        return 0;
    check(image.clusters() > 0 && image.clusters() < 65525, "a cluster count of no FAT12/16");
    std::vector<std::string> dirs;
    walk(image, dirs);
    return 0;
}
