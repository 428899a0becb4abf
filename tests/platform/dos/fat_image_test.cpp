// The image reader against images written by mkfs.fat and mtools, and against damaged ones.
#include "platform/dos/fat_image.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using pc::dos_impl::FatEntry;
using pc::dos_impl::FatImage;
using pc::dos_impl::Fd;

// DOS date and time words, worked out by hand from the calendar.
constexpr uint16_t dos_date(int y, int m, int d) {
    // Packs the year since 1980 into bits 9 to 15, the month into bits 5 to 8 and the day into
    // bits 0 to 4. 1994-03-15 gives 14 << 9 | 3 << 5 | 15 = 0x1C6F.
    return static_cast<uint16_t>(((y - 1980) << 9) | (m << 5) | d);
}
constexpr uint16_t dos_time(int h, int m, int s) {
    // Seconds are stored in steps of two, so an odd second would be lost; the stamps in these
    // tests have even ones. 14:30:20 gives 14 << 11 | 30 << 5 | 10 = 0x73CA.
    return static_cast<uint16_t>((h << 11) | (m << 5) | (s / 2));
}

// Gives each test a temporary folder of its own, where sh() runs the tools that build an image and
// open() hands the result to the reader.
struct FatImageTest : ::testing::Test {
    fs::path dir;

    void SetUp() override {
        // Skipping here leaves dir empty and the test body unrun. TearDown still runs, which is
        // why it checks dir before removing anything.
        if (std::system("command -v mkfs.fat >/dev/null && command -v mcopy >/dev/null") != 0)
            GTEST_SKIP() << "dosfstools or mtools missing (tools/setup --tests)";
        char tmpl[] = "/tmp/kaldo-fat.XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override {
        if (!dir.empty()) fs::remove_all(dir);
    }

    // Runs a shell command in dir, with the tools' clock in UTC; the test fails when it does.
    void sh(const std::string& command) {
        // The inner parentheses send the output of every command in an && chain to the log. The cd
        // happens in the child shell, so the test's own working directory stays put. UTC keeps the
        // stamps set by touch equal to those mcopy stores.
        const std::string line = "cd '" + dir.string() +
                                 "' && export TZ=UTC MTOOLS_SKIP_CHECK=1 && (" + command +
                                 ") >>tools.log 2>&1";
        // A failed ASSERT returns from sh() only; the calling test is marked as failed but runs
        // on.
        ASSERT_EQ(std::system(line.c_str()), 0) << command << "\n" << read(dir / "tools.log");
    }
    fs::path write(const std::string& name, const std::string& content,
                   const std::string& stamp = "1994-03-15 14:30:20") {
        // The temporary stream is closed at the end of this statement. The content must be on disk
        // before touch runs, or a later write would replace the stamp.
        std::ofstream(dir / name, std::ios::binary) << content;
        sh("touch -d '" + stamp + "' '" + name + "'");
        return dir / name;
    }
    static std::string read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static std::vector<std::string> names(const std::vector<FatEntry>& entries) {
        std::vector<std::string> out;
        for (const FatEntry& e : entries)
            out.push_back(e.name);
        return out;
    }
    FatImage open(const std::string& name) {
        FatImage image;
        const int fd = ::open((dir / name).c_str(), O_RDONLY | O_CLOEXEC);
        // EXPECT rather than ASSERT, because ASSERT needs a function returning void. A failure
        // here still returns an image to the test.
        EXPECT_GE(fd, 0);
        EXPECT_EQ(image.open(Fd(fd)), pc::kDosOk);
        return image;
    }
};

// Contents that span clusters and show where each byte came from.
std::string pattern(std::size_t size, char seed) {
    std::string s(size, '\0');
    // The i / 251 term keeps the pattern from repeating every 256 bytes: with seed 'a', offsets 0,
    // 256 and 512 hold 'a', 'b' and 'c'. Clusters read in the wrong order therefore show up in a
    // comparison.
    for (std::size_t i = 0; i < size; ++i)
        s[i] = static_cast<char>(seed + i * 7 + i / 251);
    return s;
}

TEST_F(FatImageTest, ReadsAFloppyAsStored) {
    const std::string drv = pattern(5000, 'a');
    write("word5.drv", drv);
    write("readme.txt", "Zeile 1\r\nZeile 2\r\n", "2001-12-31 23:59:58");
    write("Langer Dateiname.txt", "lang");
    write("hidden.sys", "h");
    write("gone.tmp", "x");
    write("old.tmp", "y");
    write("after.dat", std::string(1100, 'z'));
    // The order matters. GONE.TMP is deleted before AFTER.DAT is copied, so its directory slot is
    // free to be reused; OLD.TMP is deleted last, so its slot stays behind as a deleted entry
    // between live ones. The -m keeps the file times that are checked below.
    sh("mkfs.fat -C -F 12 -n KALDODRV disk.img 1440 && "
       "mmd -i disk.img ::/TREIBER ::/TREIBER/WORD5 && "
       "mcopy -m -i disk.img readme.txt old.tmp 'Langer Dateiname.txt' hidden.sys gone.tmp ::/ && "
       "mcopy -m -i disk.img word5.drv ::/TREIBER/WORD5/ && "
       "mattrib -i disk.img +h +s ::/HIDDEN.SYS && mattrib -i disk.img +r ::/README.TXT && "
       "mdel -i disk.img ::/GONE.TMP && mcopy -m -i disk.img after.dat ::/ && "
       "mdel -i disk.img ::/OLD.TMP");
    const FatImage image = open("disk.img");
    EXPECT_FALSE(image.fat16());

    std::vector<FatEntry> root;
    ASSERT_EQ(image.list("\\", root), pc::kDosOk);
    // The label first, as mkfs.fat writes it; the long name only as its short alias; the
    // deleted entry left out, and what follows it still found (after.dat took gone.tmp's).
    const std::vector<std::string> want{"KALDODRV",     "TREIBER",    "README.TXT",
                                        "LANGER~1.TXT", "HIDDEN.SYS", "AFTER.DAT"};
    ASSERT_EQ(names(root), want);
    EXPECT_EQ(root[0].attrib, pc::kAttrVolume);
    EXPECT_EQ(root[1].attrib, pc::kAttrDirectory);
    EXPECT_EQ(root[2].attrib, pc::kAttrArchive | pc::kAttrReadOnly);
    EXPECT_EQ(root[4].attrib, pc::kAttrArchive | pc::kAttrHidden | pc::kAttrSystem);
    // Two lines of seven characters, each with CR and LF: 2 * 9 = 18.
    EXPECT_EQ(root[2].size, 18u);
    EXPECT_EQ(root[2].date, dos_date(2001, 12, 31));
    EXPECT_EQ(root[2].time, dos_time(23, 59, 58));
    EXPECT_EQ(root[5].date, dos_date(1994, 3, 15));
    EXPECT_EQ(root[5].time, dos_time(14, 30, 20));

    std::vector<FatEntry> sub;
    ASSERT_EQ(image.list("TREIBER", sub), pc::kDosOk);
    EXPECT_EQ(names(sub), (std::vector<std::string>{".", "..", "WORD5"}));
    // The same vector is used again, so list() has to replace its contents: names left from
    // TREIBER would break the comparison below. Paths count from the root with or without a
    // leading backslash.
    ASSERT_EQ(image.list("\\TREIBER\\WORD5", sub), pc::kDosOk);
    ASSERT_EQ(names(sub), (std::vector<std::string>{".", "..", "WORD5.DRV"}));
    EXPECT_EQ(sub[2].size, 5000u);

    std::string bytes;
    ASSERT_EQ(image.read("TREIBER\\WORD5\\WORD5.DRV", bytes), pc::kDosOk);
    EXPECT_EQ(bytes, drv);
    ASSERT_EQ(image.read("readme.txt", bytes), pc::kDosOk);  // any case
    EXPECT_EQ(bytes, "Zeile 1\r\nZeile 2\r\n");
    // after.dat went into the freed cluster and on past the ones in use: a broken chain.
    ASSERT_EQ(image.read("AFTER.DAT", bytes), pc::kDosOk);
    EXPECT_EQ(bytes, std::string(1100, 'z'));

    // The error depends on what was asked for: a missing file is not found, a folder cannot be
    // read as a file, and listing anything that is not a folder is a bad path.
    EXPECT_EQ(image.read("GONE.TMP", bytes), pc::kDosFileNotFound);
    EXPECT_EQ(image.read("TREIBER", bytes), pc::kDosAccessDenied);
    EXPECT_EQ(image.list("TREIBER\\NOTHERE", sub), pc::kDosPathNotFound);
    EXPECT_EQ(image.list("README.TXT", sub), pc::kDosPathNotFound);
    EXPECT_EQ(image.list("KALDODRV", sub), pc::kDosPathNotFound);  // a label is no folder
}

// A root of 224 entries filled to the last: every one found, in the order written.
// A file written into the holes others left is read piece by piece, from any offset and in
// any size, as the whole read has it.
TEST_F(FatImageTest, PartsOfAFragmentedFileAreItsBytes) {
    write("a.dat", pattern(1500, 'a'));
    write("b.dat", pattern(700, 'b'));
    write("c.dat", pattern(2500, 'c'));
    const std::string big = pattern(9000, 'x');
    write("big.dat", big);
    sh("mkfs.fat -C -F 12 disk.img 1440 && mcopy -i disk.img a.dat b.dat c.dat ::/ && "
       "mdel -i disk.img ::/A.DAT ::/C.DAT && mcopy -i disk.img big.dat ::/");
    const FatImage image = open("disk.img");
    std::vector<FatEntry> root;
    ASSERT_EQ(image.list("", root), pc::kDosOk);
    const FatEntry* e = pc::dos_impl::find_entry(root, "BIG.DAT");
    ASSERT_NE(e, nullptr);
    std::vector<uint32_t> clusters;
    ASSERT_EQ(image.file_clusters(*e, clusters), pc::kDosOk);
    bool fragmented = false;
    for (std::size_t i = 1; i < clusters.size(); ++i)
        fragmented |= clusters[i] != clusters[i - 1] + 1;
    ASSERT_TRUE(fragmented) << "the test needs a file in pieces";
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{511}, std::size_t{512},
                                    std::size_t{513}, std::size_t{4096}, big.size()}) {
        std::string got;
        for (std::size_t at = 0; at < big.size(); at += chunk) {
            std::string part(std::min(chunk, big.size() - at), '\0');
            ASSERT_EQ(image.read_part(clusters, at, part.size(), part.data()), pc::kDosOk);
            got += part;
        }
        EXPECT_EQ(got, big) << "in pieces of " << chunk;
    }
    std::string whole;
    ASSERT_EQ(image.read(*e, whole), pc::kDosOk);
    EXPECT_EQ(whole, big);
}

// A root of 224 entries filled to the last: every one found, in the order written.
TEST_F(FatImageTest, ReadsAFullRoot) {
    // The label takes one root slot and the 223 files take the others, 224 in all. No unused entry
    // is left to mark the end, so the reader must stop at the size of the root. The names are
    // plain upper-case 8.3, so they need no extra slots for long names.
    std::vector<std::string> want{"VOLL"};
    std::string files;
    for (int i = 0; i < 223; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "F%03d.TXT", i);
        std::ofstream(dir / name) << i;
        want.emplace_back(name);
        files += std::string(" ") + name;
    }
    sh("mkfs.fat -C -F 12 -r 224 -n VOLL full.img 1440 && mcopy -i full.img" + files + " ::/");
    const FatImage image = open("full.img");
    std::vector<FatEntry> root;
    ASSERT_EQ(image.list("", root), pc::kDosOk);
    EXPECT_EQ(names(root), want);
    std::string bytes;
    // The file in the very last slot, to show that its entry is usable and not merely listed.
    ASSERT_EQ(image.read("F222.TXT", bytes), pc::kDosOk);
    EXPECT_EQ(bytes, "222");
}

// A hard-disk image: a partition table whose first partition holds a FAT16 volume.
TEST_F(FatImageTest, ReadsTheFirstPartitionOfADisk) {
    // More than 65535 bytes, so a size or offset cut to 16 bits would be noticed: 70000 would
    // become 4464.
    const std::string big = pattern(70000, 'Q');
    write("big.bin", big);
    // The volume starts at sector 2048, which is 1 MiB, and takes 19456 KiB = 19 MiB, filling the
    // 20 MiB file exactly. The mtools commands reach it through the @@1M offset.
    sh("truncate -s 20M hd.img && mkfs.fat -F 16 --offset 2048 hd.img 19456 && "
       "mmd -i hd.img@@1M ::/SUB && mcopy -i hd.img@@1M big.bin ::/SUB/");
    {
        // Partition 1: type 06h from sector 2048, 38912 sectors.
        std::fstream f(dir / "hd.img", std::ios::in | std::ios::out | std::ios::binary);
        // Start and length are little-endian at bytes 8 and 12: 00 08 is 0x0800 = 2048 and 00 98
        // is 0x9800 = 38912. The cylinder, head and sector fields stay zero, so the reader has to
        // go by the sector numbers.
        const unsigned char entry[16] = {0x00, 0,    0, 0, 0x06, 0,    0, 0,
                                         0x00, 0x08, 0, 0, 0x00, 0x98, 0, 0};
        // The partition table begins at byte 446 of the first sector, and the signature 55 AA
        // closes that sector at byte 510.
        f.seekp(446);
        f.write(reinterpret_cast<const char*>(entry), 16);
        f.seekp(510);
        f.write("\x55\xAA", 2);
    }
    // The stream above was closed at the end of its block, so the partition table is in the file
    // before the reader opens it.
    const FatImage image = open("hd.img");
    EXPECT_TRUE(image.fat16());
    std::string bytes;
    ASSERT_EQ(image.read("SUB\\BIG.BIN", bytes), pc::kDosOk);
    EXPECT_EQ(bytes, big);
}

// Damaged images: each case changes a good one and tells the error it must give.
struct Damage {
    const char* what;
    // Changes a copy of the good image in place. The two numbers are the byte offsets of the
    // directory entries of BIG.BIN and SUB. As a plain function pointer it takes only lambdas that
    // capture nothing.
    void (*change)(std::string& img, std::size_t big_entry, std::size_t sub_entry);
    uint16_t open_error;  // 0: opens, then reading gives read_error
    // A trailing backslash means the path is listed, otherwise it is read. It is empty where
    // opening already fails.
    const char* path;     // what is read or listed
    uint16_t read_error;
};

uint16_t get16(const std::string& img, std::size_t at) {
    // The casts to unsigned char matter where char is signed: a byte of 0x80 or more would
    // otherwise set all the upper bits of the result.
    return static_cast<uint16_t>(static_cast<unsigned char>(img[at]) |
                                 (static_cast<unsigned char>(img[at + 1]) << 8));
}
void put16(std::string& img, std::size_t at, uint16_t v) {
    img[at] = static_cast<char>(v & 0xFF);
    img[at + 1] = static_cast<char>(v >> 8);
}
// The FAT12 entry of cluster c in the first FAT (at sector 1).
void set_fat12(std::string& img, uint32_t c, uint16_t v) {
    // Entries are 12 bits, so two share three bytes. Cluster 2 starts at 512 + 3 and cluster 3 at
    // 512 + 4, in the middle of a byte. An odd cluster owns the upper 12 bits of the pair and an
    // even one the lower 12; the remaining four bits belong to the neighbour and are kept.
    const std::size_t at = 512 + c * 3 / 2;
    uint16_t pair = get16(img, at);
    pair = (c & 1) != 0 ? static_cast<uint16_t>((pair & 0x000F) | (v << 4))
                        : static_cast<uint16_t>((pair & 0xF000) | (v & 0x0FFF));
    // Other copies of the FAT stay as they were, so the cases using this count on the reader
    // following the first one.
    put16(img, at, pair);
}
uint16_t first_cluster(const std::string& img, std::size_t entry) {
    // A directory entry holds its first cluster at byte 26 and its size in the four bytes from 28.
    return get16(img, entry + 26);
}

// The chain cases assume that BIG.BIN lies in consecutive clusters from c. The later cases
// overwrite boot sector fields by offset: 11 sector size, 13 sectors per cluster, 14 reserved
// sectors, 16 number of FATs, 17 root entries, 19 total sectors, 22 sectors per FAT. For those,
// open_bytes() itself must refuse the image.
const Damage kDamage[] = {
    {"a file whose chain loops back",
     [](std::string& img, std::size_t big, std::size_t) {
         const uint16_t c = first_cluster(img, big);
         // The chain runs c, c+1, c+2, c and so on. It could supply 3000 bytes, but the wrong
         // ones, so reaching the file size is no proof of a good chain.
         set_fat12(img, c + 2, c);
     },
     0, "BIG.BIN", pc::kDosReadFault},
    {"a file whose chain points past the last cluster",
     [](std::string& img, std::size_t big, std::size_t) {
         // 0xF00 is 3840, more clusters than a diskette of 2880 sectors can have, yet below the
         // end marks from 0xFF8, so it cannot pass for the end of the chain.
         set_fat12(img, first_cluster(img, big) + 1, 0xF00);
     },
     0, "BIG.BIN", pc::kDosSectorNotFound},
    {"a file whose chain meets a free cluster",
     [](std::string& img, std::size_t big, std::size_t) {
         set_fat12(img, first_cluster(img, big) + 1, 0);
     },
     0, "BIG.BIN", pc::kDosSectorNotFound},
    {"a file whose chain ends before its size",
     [](std::string& img, std::size_t big, std::size_t) {
         // 0xFFF is an end mark: the chain stops after its second cluster although the entry still
         // claims 3000 bytes.
         set_fat12(img, first_cluster(img, big) + 1, 0xFFF);
     },
     0, "BIG.BIN", pc::kDosReadFault},
    {"a file starting at cluster 0 with bytes in it",
     [](std::string& img, std::size_t big, std::size_t) { put16(img, big + 26, 0); }, 0, "BIG.BIN",
     pc::kDosSectorNotFound},
    {"a file of 4 GB on a diskette",
     [](std::string& img, std::size_t big, std::size_t) {
         // Both halves of the size become 0xFFFF, which makes 4294967295 bytes, while the chain
         // stays as short as before.
         put16(img, big + 28, 0xFFFF);
         put16(img, big + 30, 0xFFFF);
     },
     0, "BIG.BIN", pc::kDosReadFault},
    {"a folder whose chain is itself",
     [](std::string& img, std::size_t, std::size_t sub) {
         // A folder's entry gives no length, so only the end of its chain stops a listing; here
         // that end never comes.
         set_fat12(img, first_cluster(img, sub), first_cluster(img, sub));
     },
     0, "SUB\\", pc::kDosReadFault},
    {"a folder beyond the last cluster",
     [](std::string& img, std::size_t, std::size_t sub) { put16(img, sub + 26, 0xFF0); }, 0,
     "SUB\\", pc::kDosSectorNotFound},
    {"a FAT of no sectors", [](std::string& img, std::size_t, std::size_t) { put16(img, 22, 0); },
     pc::kDosUnknownMedia, "", 0},
    {"a FAT too small for the clusters",
     [](std::string& img, std::size_t, std::size_t) { put16(img, 22, 1); }, pc::kDosUnknownMedia,
     "", 0},
    {"sectors of 0 bytes", [](std::string& img, std::size_t, std::size_t) { put16(img, 11, 0); },
     pc::kDosUnknownMedia, "", 0},
    {"sectors of 513 bytes",
     [](std::string& img, std::size_t, std::size_t) { put16(img, 11, 513); }, pc::kDosUnknownMedia,
     "", 0},
    {"3 sectors a cluster", [](std::string& img, std::size_t, std::size_t) { img[13] = 3; },
     pc::kDosUnknownMedia, "", 0},
    {"no FATs", [](std::string& img, std::size_t, std::size_t) { img[16] = 0; },
     pc::kDosUnknownMedia, "", 0},
    {"no reserved sector", [](std::string& img, std::size_t, std::size_t) { put16(img, 14, 0); },
     pc::kDosUnknownMedia, "", 0},
    {"no root entries", [](std::string& img, std::size_t, std::size_t) { put16(img, 17, 0); },
     pc::kDosUnknownMedia, "", 0},
    {"fewer sectors than the FATs and root take",
     [](std::string& img, std::size_t, std::size_t) { put16(img, 19, 20); }, pc::kDosUnknownMedia,
     "", 0},
    {"more sectors than the image has",
     [](std::string& img, std::size_t, std::size_t) { put16(img, 19, 2881); }, pc::kDosUnknownMedia,
     "", 0},
    {"the image cut short", [](std::string& img, std::size_t, std::size_t) { img.resize(40000); },
     pc::kDosUnknownMedia, "", 0},
    {"an image shorter than a sector",
     [](std::string& img, std::size_t, std::size_t) { img.resize(300); }, pc::kDosUnknownMedia, "",
     0},
    {"a boot sector of zeros",
     [](std::string& img, std::size_t, std::size_t) { img.replace(0, 512, 512, '\0'); },
     pc::kDosUnknownMedia, "", 0},
};

TEST_F(FatImageTest, DamagedImagesGiveErrors) {
    write("big.bin", pattern(3000, 'b'));
    write("small.txt", "klein");
    // SUB and its file are written first, so that BIG.BIN comes last and its clusters can follow
    // one another on the fresh image.
    sh("mkfs.fat -C -F 12 good.img 1440 && mmd -i good.img ::/SUB && "
       "mcopy -i good.img small.txt ::/SUB/ && mcopy -i good.img big.bin ::/");
    const std::string good = read(dir / "good.img");
    // The entries, found by their stored names rather than by the reader.
    const std::size_t big = good.find("BIG     BIN"), sub = good.find("SUB        ");
    ASSERT_NE(big, std::string::npos);
    ASSERT_NE(sub, std::string::npos);
    {
        FatImage image;
        // The undamaged image must pass with the same files first, so that a later error can be
        // put down to the damage.
        ASSERT_EQ(image.open_bytes(good), pc::kDosOk);
        std::string bytes;
        std::vector<FatEntry> entries;
        ASSERT_EQ(image.read("BIG.BIN", bytes), pc::kDosOk);
        ASSERT_EQ(image.list("SUB", entries), pc::kDosOk);
    }
    for (const Damage& d : kDamage) {
        SCOPED_TRACE(d.what);
        std::string img = good;
        d.change(img, big, sub);
        FatImage image;
        ASSERT_EQ(image.open_bytes(img), d.open_error);
        // Must come before path.back() below, which is undefined for the empty path of these
        // cases.
        if (d.open_error != 0) continue;
        std::string bytes;
        std::vector<FatEntry> entries;
        const std::string path = d.path;
        const uint16_t e =
            path.back() == '\\' ? image.list(path, entries) : image.read(path, bytes);
        EXPECT_EQ(e, d.read_error);
        // A failed read must not leave part of the file behind.
        EXPECT_TRUE(bytes.empty());
        // The rest of the diskette still reads.
        ASSERT_EQ(image.list("", entries), pc::kDosOk);
    }
}

}  // namespace
