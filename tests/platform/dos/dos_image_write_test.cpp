// Writable image drives: what programs write reaches the image as one change, checked with
// mtools and fsck.fat as independent readers; refusals, a full image, an image replaced or
// held by another process leave it byte for byte as it was.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "dos_fixture.h"
#include "platform/dos/dos_image_write.h"
#include "platform/dos/dos_image_write_parts.h"
#include "platform/dos/dos_install.h"
#include "sfx_archive.h"

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

namespace {

fs::path g_replace;  // the image the change hook puts another file in place of

void replace_image() {
    const fs::path other = g_replace.string() + ".other";
    fs::copy_file(g_replace, other, fs::copy_options::overwrite_existing);
    fs::rename(other, g_replace);
}

struct ImageWriteTest : DosTest {
    void SetUp() override {
        DosTest::SetUp();
        if (std::system("command -v mkfs.fat >/dev/null && command -v mcopy >/dev/null && "
                        "command -v fsck.fat >/dev/null") != 0)
            GTEST_SKIP() << "dosfstools or mtools missing (tools/setup --tests)";
        mkdir("stage");
    }
    void TearDown() override {
        pc::dos_impl::set_change_hook(nullptr);
        DosTest::TearDown();
    }

    // A shell command in dir/stage, mtools on its defaults only; its output.
    std::string sh(const std::string& command, bool must = true) {
        const std::string line = "cd '" + (dir / "stage").string() +
                                 "' && export MTOOLS_SKIP_CHECK=1 MTOOLSRC=/dev/null && (" +
                                 command + ") >out.log 2>&1";
        const int rc = std::system(line.c_str());
        const std::string out = read(dir / "stage/out.log");
        if (must) {
            EXPECT_EQ(rc, 0) << command << "\n" << out;
        }
        return rc == 0 ? out : "failed: " + out;
    }
    // A disk of mb megabytes with an MBR whose first partition (06h, from sector 2048) is a
    // FAT16 volume, its 16-byte partition entry written here.
    fs::path disk(const std::string& name, int mb) {
        const fs::path p = dir / name;
        {
            std::string mbr(512, '\0');
            const uint32_t start = 2048, count = static_cast<uint32_t>(mb) * 2048 - start;
            const unsigned char entry[16] = {0x80,
                                             0xFE,
                                             0xFF,
                                             0xFF,
                                             0x06,
                                             0xFE,
                                             0xFF,
                                             0xFF,
                                             static_cast<unsigned char>(start),
                                             static_cast<unsigned char>(start >> 8),
                                             0,
                                             0,
                                             static_cast<unsigned char>(count),
                                             static_cast<unsigned char>(count >> 8),
                                             static_cast<unsigned char>(count >> 16),
                                             0};
            mbr.replace(446, 16, reinterpret_cast<const char*>(entry), 16);
            mbr[510] = '\x55';
            mbr[511] = '\xAA';
            std::ofstream(p, std::ios::binary) << mbr;
            fs::resize_file(p, static_cast<uintmax_t>(mb) << 20);
        }
        sh("mkfs.fat -F 16 -s 2 --offset 2048 '" + p.string() + "'");
        return p;
    }
    fs::path floppy(const std::string& name) {
        sh("mkfs.fat -C -F 12 '" + (dir / name).string() + "' 1440");
        return dir / name;
    }
    // mtools' view of the volume (@@offset for a disk).
    std::string mtype(const fs::path& image, const std::string& path, bool disk = true) {
        return sh("mtype -i '" + image.string() + (disk ? "@@1048576" : "") + "' '::" + path + "'",
                  false);
    }
    std::string fsck(const fs::path& image, bool disk = true) {
        return sh("dd if='" + image.string() + "' of=part.img bs=512 " +
                      (disk ? "skip=2048 " : "") + "2>/dev/null && fsck.fat -n part.img",
                  false);
    }
    // A self-extractor in the stage folder holding the files.
    std::string sfx(const std::string& name, const std::vector<sfx_test::ZipEntry>& files) {
        write("stage/" + name, sfx_test::zip_exe(files));
        return (dir / "stage" / name).string();
    }
};

TEST_F(ImageWriteTest, ASelfExtractorAndAHostProgramWriteIntoTheImageAsAWhole) {
    const fs::path c = disk("disk.img", 20);
    sh("echo old > old.txt && echo keep > keep.txt && mmd -i ../disk.img@@1048576 ::/WP51 && "
       "mcopy -i ../disk.img@@1048576 old.txt keep.txt ::/WP51/");
    sfx("X.EXE", {{"WP51.PRS", std::string(5000, 'P')}, {"OLD.TXT", "new\r\n"}});
    // A host program that adds a file, changes one and removes one where it is sent.
    write("stage/RUN.COM",
          "#!/bin/sh\necho made > \"$1/MADE.TXT\"; echo changed > \"$1/KEEP.TXT\"; "
          "rm \"$1/OLD.TXT\"; mkdir \"$1/SUB\"; echo deep > \"$1/SUB/DEEP.TXT\"\n");
    ::chmod((dir / "stage/RUN.COM").c_str(), 0755);
    map('A', "stage");
    config.drives[2] = c.string();
    config.writable[2] = true;
    config.start = "A:\\";
    start();
    EXPECT_EQ(
        run_rows("A:\\X.EXE C:\\WP51\\DRV", 3),
        (Names{" Inflating: WP51.PRS", " Inflating: OLD.TXT", "        2 Datei(en) entpackt"}));
    EXPECT_EQ(mtype(c, "/WP51/DRV/WP51.PRS"), std::string(5000, 'P'));
    EXPECT_EQ(mtype(c, "/WP51/DRV/OLD.TXT"), "new\r\n");
    EXPECT_EQ(mtype(c, "/WP51/OLD.TXT"), "old\n");  // beside the target: untouched
    EXPECT_NE(fsck(c).find("part.img: "), std::string::npos);
    EXPECT_EQ(fsck(c).find("failed"), std::string::npos) << fsck(c);

    EXPECT_EQ(pc::dos_system("A:\\RUN.COM C:\\WP51"), 0);
    EXPECT_EQ(mtype(c, "/WP51/MADE.TXT"), "made\n");
    EXPECT_EQ(mtype(c, "/WP51/KEEP.TXT"), "changed\n");
    EXPECT_EQ(mtype(c, "/WP51/SUB/DEEP.TXT"), "deep\n");
    EXPECT_NE(mtype(c, "/WP51/OLD.TXT").find("failed"), std::string::npos) << "removed";
    EXPECT_EQ(mtype(c, "/WP51/DRV/WP51.PRS"), std::string(5000, 'P'));
    EXPECT_EQ(fsck(c).find("failed"), std::string::npos) << fsck(c);
    // DOS reads the image as it is now, and the public reader gives the same.
    EXPECT_EQ(find_all("C:\\WP51\\*.TXT", 0), (Names{"KEEP.TXT", "MADE.TXT"}));
    std::string bytes, message;
    EXPECT_TRUE(pc::image_read_file(c.string(), "\\wp51\\made.txt", bytes, message)) << message;
    EXPECT_EQ(bytes, "made\n");
    // No staging or copy is left behind.
    for (const auto& e : fs::directory_iterator(dir))
        EXPECT_EQ(e.path().filename().string().find(".disk.img.kaldo-"), std::string::npos);
}

TEST_F(ImageWriteTest, AFloppyImageWithoutRwStaysWriteProtected) {
    const fs::path a = floppy("a.img");
    sfx("X.EXE", {{"WP51.PRS", "P"}});
    const std::string before = read(a);
    map('B', "stage");
    config.drives[0] = a.string();
    config.start = "B:\\";
    start();
    EXPECT_EQ(run_rows("B:\\X.EXE A:\\T", 1),
              Names{"Schreibschutzfehler beim Schreiben auf Laufwerk A"});
    EXPECT_EQ(read(a), before);
}

TEST_F(ImageWriteTest, AFullImageGivesTheDiskFullMessageAndStaysAsItWas) {
    const fs::path a = floppy("a.img");
    // Larger than the floppy: refused before anything is written, by the image's free space.
    sfx("BIG.EXE", {{"BIG.DAT", sfx_test::noise(1400 * 1024), false}});
    write("stage/FILL.COM", "#!/bin/sh\nhead -c 1600000 /dev/zero > \"$1/FILL.DAT\"\n");
    ::chmod((dir / "stage/FILL.COM").c_str(), 0755);
    const std::string before = read(a);
    map('B', "stage");
    config.drives[0] = a.string();
    config.writable[0] = true;
    config.start = "B:\\";
    config.record_file = (dir / "state/installed.jsonl").string();
    start();
    EXPECT_EQ(run_rows("B:\\BIG.EXE A:\\T", 1),
              Names{"Nicht genügend Speicherplatz auf dem Datenträger - Entpacken abgebrochen"});
    EXPECT_EQ(read(a), before);
    // A host program that fills it: mcopy's full disk, the copy dropped.
    pc::bios_set_cursor_pos(0, 0, 0);
    pc::dos_install_begin({"B:\\", "Test", "FILL.COM", "A:\\"});
    EXPECT_EQ(pc::dos_system("B:\\FILL.COM A:\\"), -1);
    pc::dos_install_end();
    EXPECT_FALSE(fs::exists(config.record_file)) << "nothing reached the image: no entry";
    EXPECT_EQ(
        host.row(0).rfind("Laufwerk A: nicht geändert - Nicht genügend Speicherplatz auf d", 0), 0u)
        << host.row(0);
    EXPECT_EQ(read(a), before);
}

TEST_F(ImageWriteTest, AnImageReplacedOrHeldByAnotherProcessIsLeftAsItIs) {
    const fs::path c = disk("disk.img", 8);
    write("stage/RUN.COM", "#!/bin/sh\necho x > \"$1/X.TXT\"\n");
    ::chmod((dir / "stage/RUN.COM").c_str(), 0755);
    map('A', "stage");
    config.drives[2] = c.string();
    config.writable[2] = true;
    config.start = "A:\\";
    start();
    const std::string before = read(c);
    // Replaced by another file while the change was made: the other file stays.
    g_replace = c;
    pc::dos_impl::set_change_hook(replace_image);
    pc::bios_set_cursor_pos(0, 0, 0);
    EXPECT_EQ(pc::dos_system("A:\\RUN.COM C:\\"), -1);
    EXPECT_EQ(
        host.row(0).rfind("Laufwerk C: nicht geändert - Abbild wurde während des Schreibens er", 0),
        0u)
        << host.row(0);
    EXPECT_EQ(read(c), before);
    pc::dos_impl::set_change_hook(nullptr);

    // Held: a descriptor open for writing, an OFD lock, a flock, each in another process.
    for (int how = 0; how < 3; ++how) {
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t holder = ::fork();
        if (holder == 0) {
            const int fd = ::open(c.c_str(), how == 0 ? O_RDWR : O_RDONLY);
            struct flock lock {};
            lock.l_type = F_RDLCK;
            lock.l_start = 100;
            lock.l_len = 1;
            if (how == 1) ::fcntl(fd, F_OFD_SETLK, &lock);
            if (how == 2) ::flock(fd, LOCK_SH);
            if (::write(ready[1], "r", 1) != 1) ::_exit(1);
            ::pause();
            ::_exit(0);
        }
        char r;
        ASSERT_EQ(::read(ready[0], &r, 1), 1);
        ::close(ready[0]);
        ::close(ready[1]);
        std::string message;
        EXPECT_FALSE(pc::image_writable(c.string(), message)) << how;
        EXPECT_NE(message.find("close it first"), std::string::npos) << message;
        pc::bios_set_cursor_pos(0, 0, 0);
        EXPECT_EQ(pc::dos_system("A:\\RUN.COM C:\\"), -1) << how;
        EXPECT_EQ(
            host.row(0).rfind("Laufwerk C: nicht geändert - Abbild ist von einem anderen Pro", 0),
            0u)
            << host.row(0) << how;
        EXPECT_EQ(read(c), before);
        ::kill(holder, SIGKILL);
        ::waitpid(holder, nullptr, 0);
    }
    // Let go, the same program writes.
    EXPECT_EQ(pc::dos_system("A:\\RUN.COM C:\\"), 0);
    EXPECT_EQ(mtype(c, "/X.TXT"), "x\n");
}

TEST_F(ImageWriteTest, WhatCannotBeWrittenIsRefusedWithWhy) {
    disk("disk.img", 8);
    const fs::path c = dir / "disk.img";
    write("q.img", std::string("QFI\xfb", 4) + std::string(600, '\0'));
    write("v.img", std::string("conectix") + std::string(600, '\0'));
    write("k.img", std::string("KDMV") + std::string(600, '\0'));
    write("zero.img", std::string(4096, '\0'));
    sh("mkfs.fat -C -F 32 ../f32.img 40000 && head -c 4000000 ../disk.img > ../cut.img");
    // A fixed VHD: a raw disk with the footer in its last sector.
    fs::copy_file(c, dir / "fixed.img");
    std::ofstream(dir / "fixed.img", std::ios::app | std::ios::binary)
        << std::string("conectix") + std::string(504, '\0');
    mkdir("folder");
    const struct {
        std::string image, why;
    } cases[] = {
        {(dir / "q.img").string(), "is a qcow2 image"},
        {(dir / "v.img").string(), "is a VHD image"},
        {(dir / "fixed.img").string(), "is a VHD image"},
        {(dir / "k.img").string(), "is a VMDK image"},
        {(dir / "zero.img").string(), "holds no FAT12 or FAT16 file system"},
        {(dir / "f32.img").string(), "is FAT32"},
        {(dir / "cut.img").string(), "is truncated"},
        {(dir / "folder").string(), "is a folder"},
        {"/dev/loop0", "block device"},
        {(dir / "none.img").string(), "No such file"},
    };
    for (const auto& t : cases) {
        if (t.image == "/dev/loop0" && !fs::is_block_file(t.image)) continue;
        std::string message;
        EXPECT_FALSE(pc::image_writable(t.image, message)) << t.image;
        EXPECT_NE(message.find(t.why), std::string::npos) << t.image << ": " << message;
    }
    std::string message;
    EXPECT_TRUE(pc::image_writable(c.string(), message)) << message;
    // The command line's check names the drive.
    config.drives[3] = (dir / "q.img").string();
    config.writable[3] = true;
    EXPECT_FALSE(pc::dos_check_writable(config, message));
    EXPECT_EQ(message.rfind("--drive D=" + (dir / "q.img").string() + ",rw: ", 0), 0u) << message;

    // Not writable by the user, or in a folder the user cannot write: as another user when
    // the test runs as root, who may write anything.
    mkdir("locked");
    fs::copy_file(c, dir / "locked/disk.img");
    fs::copy_file(c, dir / "ro.img");
    ::chmod((dir / "ro.img").c_str(), 0444);
    ::chmod((dir / "locked/disk.img").c_str(), 0666);
    ::chmod((dir / "locked").c_str(), 0555);
    ::chmod(dir.c_str(), 0755);
    const auto refused = [&](const fs::path& image, const std::string& why) {
        int out[2];
        EXPECT_EQ(::pipe(out), 0);
        const pid_t p = ::fork();
        if (p == 0) {
            if (::getuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
            std::string m;
            const bool ok = pc::image_writable(image.string(), m);
            if (::write(out[1], m.data(), m.size()) < 0) ::_exit(3);
            ::_exit(ok ? 0 : 1);
        }
        ::close(out[1]);
        char buf[512];
        const ssize_t n = ::read(out[0], buf, sizeof buf);
        ::close(out[0]);
        int status = 0;
        ::waitpid(p, &status, 0);
        EXPECT_EQ(WEXITSTATUS(status), 1) << image;
        EXPECT_NE(std::string(buf, n > 0 ? n : 0).find(why), std::string::npos) << image;
    };
    refused(dir / "ro.img", "cannot be written by you");
    refused(dir / "locked/disk.img", "cannot be written by you (the image is replaced");
    ::chmod((dir / "locked").c_str(), 0755);
}

TEST_F(ImageWriteTest, TheUninstallRemovesFilesAndEmptiedFoldersAtomically) {
    const fs::path c = disk("disk.img", 8);
    sh("echo a > a.txt && echo b > b.txt && mmd -i ../disk.img@@1048576 ::/T ::/T/S ::/K && "
       "mcopy -i ../disk.img@@1048576 a.txt ::/T/S/ && mcopy -i ../disk.img@@1048576 b.txt ::/K/");
    std::string message;
    EXPECT_TRUE(pc::image_remove(c.string(), {"\\T\\S\\A.TXT", "\\T\\GONE.TXT"},
                                 {"\\T", "\\T\\S", "\\K"}, message))
        << message;
    EXPECT_NE(mtype(c, "/T/S/A.TXT").find("failed"), std::string::npos);
    EXPECT_NE(sh("mdir -i ../disk.img@@1048576 ::/T", false).find("failed"), std::string::npos);
    EXPECT_EQ(mtype(c, "/K/B.TXT"), "b\n");  // a folder that still holds a file stays
    EXPECT_EQ(fsck(c).find("failed"), std::string::npos) << fsck(c);
}

// An installation into a writable image is recorded with what reached the image, and its undo
// takes exactly that out of the image again: a file changed since stays, the emptied folder
// the installation made goes, and the image stays a clean FAT volume.
TEST_F(ImageWriteTest, AnInstallationIntoAnImageIsRecordedAndUndoneInTheImage) {
    const fs::path c = disk("disk.img", 8);
    sh("mmd -i ../disk.img@@1048576 ::/TREIBER");
    sfx("X.EXE", {{"A.PRS", "aaaa"}, {"B.PRS", "bbbb"}});
    map('A', "stage");
    config.drives[2] = c.string();
    config.writable[2] = true;
    config.start = "A:\\";
    config.record_file = (dir / "state/installed.jsonl").string();
    start();
    pc::dos_install_begin({"A:\\", "Test", "X.EXE", "C:\\TREIBER\\NEU"});
    EXPECT_EQ(pc::dos_system("A:\\X.EXE C:\\TREIBER\\NEU"), 0);
    pc::dos_install_end();
    EXPECT_EQ(pc::dos_install_problem(), "");
    EXPECT_EQ(mtype(c, "/TREIBER/NEU/A.PRS"), "aaaa");
    const std::string entry = read(dir / "state/installed.jsonl");
    EXPECT_NE(entry.find(c.string()), std::string::npos) << entry;
    EXPECT_NE(entry.find("A.PRS"), std::string::npos) << entry;
    // sha256 of "bbbb", from sha256sum.
    EXPECT_NE(entry.find("81cc5b17018674b401b42f35ba07bb79e211239c23bffe658da1577e3e646877"),
              std::string::npos)
        << entry;
    pc::shutdown();

    // B.PRS changed since: kept; the folder NEU still holds it and stays.
    sh("echo x > b.prs && mcopy -o -i ../disk.img@@1048576 b.prs ::/TREIBER/NEU/B.PRS");
    std::FILE* out = std::tmpfile();
    EXPECT_EQ(pc::uninstall(config.record_file, 1, out), pc::kUninstallKeptSome);
    std::fclose(out);
    EXPECT_NE(mtype(c, "/TREIBER/NEU/A.PRS").find("failed"), std::string::npos) << "removed";
    EXPECT_EQ(mtype(c, "/TREIBER/NEU/B.PRS"), "x\n");
    EXPECT_EQ(fsck(c).find("failed"), std::string::npos) << fsck(c);
    EXPECT_EQ(pc::uninstall(config.record_file, 1, stdout), pc::kUninstallRefused);
}

}  // namespace
