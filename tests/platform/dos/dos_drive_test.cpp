// The writing side of a drive, called directly (no DOS service uses it yet): on a folder each
// operation does what it says, and only beneath the drive's folder, whichever resolver is in
// use; a diskette image answers each with write-protect and stays as it was.
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>

#include "platform/dos/dos_internal.h"
#include "tests/platform/dos/dos_fixture.h"

namespace {

namespace fs = std::filesystem;
using pc::dos_impl::Access;
using pc::dos_impl::File;
using pc::dos_impl::Gate;
using Dirs = std::vector<std::string>;
using Names = std::vector<std::string>;

Names sorted(Names names) {
    std::sort(names.begin(), names.end());
    return names;
}

enum class Resolver { Kernel, Components };

struct FolderWriteTest : DosTest, ::testing::WithParamInterface<Resolver> {
    void SetUp() override {
        DosTest::SetUp();
        pc::dos_impl::force_component_walk(GetParam() == Resolver::Components);
    }
    void TearDown() override {
        pc::dos_impl::force_component_walk(false);
        DosTest::TearDown();
    }
    // Drive C:, open.
    static std::unique_ptr<pc::dos_impl::Drive> drive_c() {
        Access a = pc::dos_impl::access_drive(2);
        EXPECT_EQ(a.gate, Gate::Open);
        return std::move(a.drive);
    }
    // Creates the file and writes the text into it; the error of the first step that fails.
    static uint16_t put(pc::dos_impl::Drive& drive, const Dirs& dirs, const std::string& name,
                        const std::string& text) {
        std::unique_ptr<File> file;
        if (const uint16_t e = drive.create(dirs, name, file); e != pc::kDosOk) return e;
        std::size_t written = 0;
        const uint16_t e = file->write(text.data(), text.size(), written);
        if (e != pc::kDosOk) return e;
        return written == text.size() ? pc::kDosOk : pc::kDosAccessDenied;
    }
};

TEST_P(FolderWriteTest, EachOperationChangesTheFolderAsDosWould) {
    map('C', "c");
    write("c/sub/alt.txt", "old content");
    write("c/fest.txt", "kept");
    ::chmod((dir / "c/fest.txt").c_str(), 0444);
    mkdir("c/ordner");
    start();
    const auto c = drive_c();
    ASSERT_NE(c, nullptr);

    // A new file takes its DOS name on the host; one there is emptied under its own host name.
    EXPECT_EQ(put(*c, {"SUB"}, "NEU.TXT", "hallo"), pc::kDosOk);
    EXPECT_EQ(read(dir / "c/sub/NEU.TXT"), "hallo");
    EXPECT_EQ(put(*c, {"SUB"}, "ALT.TXT", "x"), pc::kDosOk);
    EXPECT_EQ(read(dir / "c/sub/alt.txt"), "x");
    EXPECT_FALSE(fs::exists(dir / "c/sub/ALT.TXT"));
    EXPECT_EQ(lines("C:\\SUB\\NEU.TXT", 100), std::vector<std::string>{"hallo"});

    EXPECT_EQ(c->make_folder({}, "NEUDIR"), pc::kDosOk);
    EXPECT_TRUE(fs::is_directory(dir / "c/NEUDIR"));
    EXPECT_EQ(c->rename({"SUB"}, "NEU.TXT", {"NEUDIR"}, "UMB.TXT"), pc::kDosOk);
    EXPECT_FALSE(fs::exists(dir / "c/sub/NEU.TXT"));
    EXPECT_EQ(read(dir / "c/NEUDIR/UMB.TXT"), "hallo");
    EXPECT_EQ(c->rename({}, "ORDNER", {}, "MAPPE"), pc::kDosOk);
    EXPECT_TRUE(fs::is_directory(dir / "c/MAPPE"));
    EXPECT_EQ(c->remove({"NEUDIR"}, "UMB.TXT"), pc::kDosOk);
    EXPECT_FALSE(fs::exists(dir / "c/NEUDIR/UMB.TXT"));
    const Names kAfter{"FEST.TXT", "MAPPE", "NEUDIR", "SUB"};
    EXPECT_EQ(sorted(find_all("C:\\*.*", 0x10)), kAfter);

    // What DOS refuses, and the folder as it was after each.
    const struct {
        const char* what;
        std::function<uint16_t()> op;
        uint16_t error;
    } refused[] = {
        {"create over a directory", [&] { return put(*c, {}, "SUB", "x"); }, pc::kDosAccessDenied},
        {"create over a read-only file", [&] { return put(*c, {}, "FEST.TXT", "x"); },
         pc::kDosAccessDenied},
        {"create in a missing directory", [&] { return put(*c, {"NIX"}, "A.TXT", "x"); },
         pc::kDosPathNotFound},
        {"create a name longer than 8.3", [&] { return put(*c, {}, "ZULANGERNAME.TXT", "x"); },
         pc::kDosPathNotFound},
        {"create \"..\"", [&] { return put(*c, {"SUB"}, "..", "x"); }, pc::kDosAccessDenied},
        {"make a folder that is there", [&] { return c->make_folder({}, "SUB"); },
         pc::kDosAccessDenied},
        {"make a folder over a file", [&] { return c->make_folder({}, "FEST.TXT"); },
         pc::kDosAccessDenied},
        {"rename onto a name taken", [&] { return c->rename({}, "FEST.TXT", {}, "SUB"); },
         pc::kDosAccessDenied},
        {"rename what is not there", [&] { return c->rename({}, "WEG.TXT", {}, "DA.TXT"); },
         pc::kDosFileNotFound},
        {"rename into a missing directory",
         [&] { return c->rename({}, "FEST.TXT", {"NIX"}, "FEST.TXT"); }, pc::kDosPathNotFound},
        {"remove a directory", [&] { return c->remove({}, "SUB"); }, pc::kDosAccessDenied},
        {"remove a read-only file", [&] { return c->remove({}, "FEST.TXT"); },
         pc::kDosAccessDenied},
        {"remove what is not there", [&] { return c->remove({}, "WEG.TXT"); },
         pc::kDosFileNotFound},
    };
    for (const auto& r : refused)
        EXPECT_EQ(r.op(), r.error) << r.what;
    EXPECT_EQ(read(dir / "c/fest.txt"), "kept");
    EXPECT_EQ(read(dir / "c/sub/alt.txt"), "x");
    EXPECT_EQ(sorted(find_all("C:\\*.*", 0x10)), kAfter);
}

TEST_P(FolderWriteTest, ALinkLeadingOffTheDriveIsNeverWrittenThrough) {
    map('C', "c");
    write("outside/secret.txt", "secret");
    write("c/in.txt", "in");
    write("c/real.txt", "real");
    fs::create_symlink(dir / "outside/secret.txt", dir / "c/ABS.TXT");
    fs::create_symlink("../outside/secret.txt", dir / "c/REL.TXT");
    fs::create_symlink(dir / "outside", dir / "c/AUSSEN");
    fs::create_symlink("real.txt", dir / "c/INNEN.TXT");  // stays on the drive
    start();
    const auto c = drive_c();
    ASSERT_NE(c, nullptr);

    const struct {
        const char* what;
        std::function<uint16_t()> op;
        uint16_t error;
    } refused[] = {
        {"create over an absolute link", [&] { return put(*c, {}, "ABS.TXT", "x"); },
         pc::kDosAccessDenied},
        {"create over a link back up", [&] { return put(*c, {}, "REL.TXT", "x"); },
         pc::kDosAccessDenied},
        {"create in a linked folder", [&] { return put(*c, {"AUSSEN"}, "NEU.TXT", "x"); },
         pc::kDosPathNotFound},
        {"make a folder over a link", [&] { return c->make_folder({}, "AUSSEN"); },
         pc::kDosAccessDenied},
        {"make a folder in a linked folder", [&] { return c->make_folder({"AUSSEN"}, "NEU"); },
         pc::kDosPathNotFound},
        {"rename onto a link", [&] { return c->rename({}, "IN.TXT", {}, "ABS.TXT"); },
         pc::kDosAccessDenied},
        {"rename into a linked folder",
         [&] { return c->rename({}, "IN.TXT", {"AUSSEN"}, "IN.TXT"); }, pc::kDosPathNotFound},
        {"remove a link DOS does not show", [&] { return c->remove({}, "ABS.TXT"); },
         pc::kDosFileNotFound},
    };
    for (const auto& r : refused)
        EXPECT_EQ(r.op(), r.error) << r.what;
    EXPECT_EQ(read(dir / "outside/secret.txt"), "secret");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "outside"), fs::directory_iterator()), 1);
    for (const char* link : {"ABS.TXT", "REL.TXT", "AUSSEN"})
        EXPECT_TRUE(fs::is_symlink(dir / "c" / link)) << link;
    EXPECT_EQ(read(dir / "c/in.txt"), "in");

    // A link that stays beneath the drive is written through as any file.
    EXPECT_EQ(put(*c, {}, "INNEN.TXT", "neu"), pc::kDosOk);
    EXPECT_EQ(read(dir / "c/real.txt"), "neu");
}

INSTANTIATE_TEST_SUITE_P(Resolvers, FolderWriteTest,
                         ::testing::Values(Resolver::Kernel, Resolver::Components),
                         [](const auto& param_info) {
                             return param_info.param == Resolver::Kernel ? "Openat2" : "Components";
                         });

// A diskette image: every write is refused with DOS's write-protect error, and the image's
// bytes stay as they were.
struct ImageWriteTest : DosTest {};

TEST_F(ImageWriteTest, EveryWriteIsAnsweredWithWriteProtect) {
    if (std::system("command -v mkfs.fat >/dev/null && command -v mcopy >/dev/null") != 0)
        GTEST_SKIP() << "dosfstools or mtools missing (tools/setup --tests)";
    write("stage/DATEI.TXT", "auf der Diskette");
    const std::string image = (dir / "a.img").string();
    const std::string tools = "cd '" + (dir / "stage").string() +
                              "' && export MTOOLS_SKIP_CHECK=1 MTOOLSRC=/dev/null && mkfs.fat -C "
                              "-F 12 '" +
                              image + "' 1440 >/dev/null && mmd -i '" + image +
                              "' ::/ORDNER && mcopy -i '" + image + "' DATEI.TXT ::/";
    ASSERT_EQ(std::system(tools.c_str()), 0);
    const std::string before = read(dir / "a.img");
    config.drives[0] = image;
    config.start = "A:\\";
    start();
    Access a = pc::dos_impl::access_drive(0);
    ASSERT_EQ(a.gate, Gate::Open);
    pc::dos_impl::Drive& drive = *a.drive;

    std::unique_ptr<File> file;
    EXPECT_EQ(drive.create({}, "NEU.TXT", file), pc::kDosWriteProtect);
    EXPECT_EQ(file, nullptr);
    EXPECT_EQ(drive.create({}, "DATEI.TXT", file), pc::kDosWriteProtect);
    EXPECT_EQ(drive.rename({}, "DATEI.TXT", {"ORDNER"}, "NEU.TXT"), pc::kDosWriteProtect);
    EXPECT_EQ(drive.remove({}, "DATEI.TXT"), pc::kDosWriteProtect);
    EXPECT_EQ(drive.make_folder({}, "NEU"), pc::kDosWriteProtect);
    // A file of the image open for reading takes no bytes either.
    ASSERT_EQ(drive.open({}, "DATEI.TXT", file), pc::kDosOk);
    std::size_t written = 99;
    EXPECT_EQ(file->write("x", 1, written), pc::kDosWriteProtect);
    EXPECT_EQ(written, 0u);
    char buf[64] = {};
    EXPECT_EQ(std::string(buf, file->read(buf, sizeof buf)), "auf der Diskette");

    EXPECT_EQ(read(dir / "a.img"), before);
    EXPECT_EQ(find_all("A:\\*.*", 0x10), (Names{"ORDNER", "DATEI.TXT"}));
}

}  // namespace
