// Critical errors, text files, the console, the environment and the small DOS services.
#include <cstring>
#include <filesystem>

#include "tests/platform/dos/dos_fixture.h"

namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

// ---------------------------------------------------------------------------------------------
// Critical errors

struct Call {
    // Kept exactly as the handler got them, so a test can check them once the failing DOS call has
    // returned.
    uint16_t device_word, error_code;
};
// One entry for each run of the handler, in order, so the size also tells how often an access was
// tried and failed.
std::vector<Call> g_calls;
// SetUp leaves this alone, so a test that lets an error reach the handler sets its own answer
// first. The second member is the error code that a kCritFail answer hands on to the caller.
pc::CritAnswer g_answer{pc::kCritRetry, 0};
// Runs inside the handler, before the answer is given: whatever changes on the drive while DOS
// waits. Empty when nothing is to happen.
std::function<void()> g_in_handler;

// The vector takes a plain function that can carry no state, which is why its record and its
// answer are globals.
pc::CritAnswer handler(uint16_t device_word, uint16_t error_code) {
    g_calls.push_back({device_word, error_code});
    if (g_in_handler) g_in_handler();
    return g_answer;
}

struct CriticalErrorTest : DosTest {
    void SetUp() override {
        DosTest::SetUp();
        g_calls.clear();
        g_in_handler = nullptr;
        // Mapped, but its folder is not created here. That alone makes A: a drive that is not
        // ready.
        map('A', "floppy");
        map('C', "c");
        mkdir("c/sub");
        write("c/sub/one.txt", "1");
        write("c/sub/two.txt", "2");
        config.start = "C:\\";
        start();
    }
    void TearDown() override {
        // The hook may hold the test's this pointer, so it must not outlive the test.
        g_in_handler = nullptr;
        DosTest::TearDown();
    }
};

TEST_F(CriticalErrorTest, RetryRepeatsTheAccessUntilItSucceeds) {
    pc::dos_set_vector24(handler);
    g_answer = {pc::kCritRetry, 0};
    // Drive 2 is C: (A: is 0), and its next two accesses fail. The first try and the first retry
    // each call the handler, and the second retry succeeds: two calls in all.
    pc::dos_fault_not_ready(2, 2);
    EXPECT_EQ(pc::dos_chdir("C:\\SUB"), pc::kDosOk);
    ASSERT_EQ(g_calls.size(), 2u);
    EXPECT_EQ(g_calls[0].device_word, 0x0002);  // AH 0: a disk read; AL the drive
    EXPECT_EQ(g_calls[0].error_code, 2);        // drive not ready
    EXPECT_EQ(cwd(), "C:\\SUB");
    EXPECT_EQ(g_calls.size(), 2u);  // the fault was used up

    // A floppy drive without a diskette: inserting it while the handler waits, then retrying.
    g_calls.clear();
    // Creates the drive's folder along with the directory. The answer is still kCritRetry, so the
    // one repeated access already finds both.
    g_in_handler = [this] { mkdir("floppy/treiber"); };
    EXPECT_EQ(pc::dos_chdir("A:\\TREIBER"), pc::kDosOk);
    EXPECT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].device_word, 0x0000);
    // Drives count from 1 here, as in dos_get_cwd: 1 is A: and 3 is C:. The fault function and the
    // device word count from 0.
    EXPECT_EQ(cwd(1), "A:\\TREIBER");
}

TEST_F(CriticalErrorTest, FailAbortIgnoreAndNoHandler) {
    // Each access kind under each answer: what the failing call returns.
    const auto chdir_sub = [] { return pc::dos_chdir("C:\\SUB"); };
    const auto get_cwd = [] {
        char buf[68];
        return pc::dos_get_cwd(3, buf, sizeof buf);
    };
    const auto find_first = [] {
        pc::DosFind f;
        return pc::dos_find_first("C:\\SUB\\*.*", 0x10, &f);
    };
    // dos_open reports through its pointer, not its result. Returning that code gives all four
    // accesses the same form, so one table can hold them.
    const auto open = [] {
        uint16_t error = 0;
        EXPECT_EQ(pc::dos_open("C:\\SUB\\ONE.TXT", &error), -1);
        return error;
    };
    // The order must match the columns of results below.
    const std::vector<std::function<uint16_t()>> accesses = {chdir_sub, get_cwd, find_first, open};
    const struct {
        pc::CritHandler handler;
        pc::CritAnswer answer;
        // A code given with kCritFail comes back unchanged: 2 gives 2, 0x1F gives 0x1F. Code 0
        // gives 83, just as kCritAbort does. With no handler nobody is asked, so the retry answer
        // of the last row has no effect and the caller gets 21.
        uint16_t results[4];  // chdir, get_cwd, find first, open
    } cases[] = {
        {handler, {pc::kCritFail, 2}, {2, 2, 2, 2}},
        {handler, {pc::kCritFail, 0x1F}, {0x1F, 0x1F, 0x1F, 0x1F}},
        {handler, {pc::kCritFail, 0}, {83, 83, 83, 83}},
        {handler, {pc::kCritAbort, 0}, {83, 83, 83, 83}},
        // Ignored: chdir and getcwd succeed without change, find finds nothing, open has no
        // file to give.
        {handler, {pc::kCritIgnore, 0}, {0, 0, 18, 2}},
        {nullptr, {pc::kCritRetry, 0}, {21, 21, 21, 21}},
    };
    for (const auto& c : cases) {
        pc::dos_set_vector24(c.handler);
        g_answer = c.answer;
        for (std::size_t k = 0; k < accesses.size(); ++k) {
            g_calls.clear();
            // A single fault, set after the record is cleared, so exactly one handler call belongs
            // to this access.
            pc::dos_fault_not_ready(2, 1);
            EXPECT_EQ(accesses[k](), c.results[k])
                << "access " << k << " answer " << c.answer.action;
            EXPECT_EQ(g_calls.size(), c.handler ? 1u : 0u);
            EXPECT_EQ(cwd(3), "C:\\") << "nothing changed";
        }
    }
    pc::dos_set_vector24(nullptr);
    // With no handler a fault left over would show here as error 21.
    EXPECT_EQ(pc::dos_chdir("C:\\SUB"), pc::kDosOk);  // the faults are used up
}

TEST_F(CriticalErrorTest, AMissingFloppyFolderIsNotReadyAndFindNextIsAnAccess) {
    // The result is 26 even for a drive that cannot be selected, so only dos_current_drive tells
    // whether the change took place.
    EXPECT_EQ(pc::dos_select_drive(0), 26);
    EXPECT_EQ(pc::dos_current_drive(), 0);
    // No handler is set yet, so the error comes straight back to the caller.
    EXPECT_EQ(pc::dos_chdir("\\"), pc::kDosNotReady);
    EXPECT_EQ(cwd(), "error 21");
    uint16_t error = 0;
    EXPECT_EQ(pc::dos_open("A:\\X.DOK", &error), -1);
    EXPECT_EQ(error, pc::kDosNotReady);
    EXPECT_EQ(pc::dos_host_path("A:\\"), "");

    // A search goes on after the drive recovered.
    pc::dos_set_vector24(handler);
    g_answer = {pc::kCritFail, 2};
    pc::DosFind f;
    ASSERT_EQ(pc::dos_find_first("C:\\SUB\\*.TXT", 0, &f), pc::kDosOk);
    // Copied, because the next match is written into the same DosFind.
    const std::string first = f.name;
    pc::dos_fault_not_ready(2, 1);
    EXPECT_EQ(pc::dos_find_next(&f), 2);
    EXPECT_EQ(g_calls.size(), 1u);
    // The failed call used up no match: of the two files the second is still to come, and only
    // then does the search end. The order of the two is not fixed, hence the mere comparison with
    // the first name.
    ASSERT_EQ(pc::dos_find_next(&f), pc::kDosOk);
    EXPECT_NE(first, f.name);
    EXPECT_EQ(pc::dos_find_next(&f), pc::kDosNoMoreFiles);
}

TEST_F(CriticalErrorTest, TheVectorCanBePutBack) {
    EXPECT_EQ(pc::dos_get_vector24(), nullptr);
    pc::dos_set_vector24(handler);
    const pc::CritHandler saved = pc::dos_get_vector24();
    EXPECT_EQ(saved, handler);
    pc::dos_set_vector24(nullptr);
    pc::dos_set_vector24(saved);
    EXPECT_EQ(pc::dos_get_vector24(), handler);
    // The handler is still set at this point, so the null below can only come from the restart.
    start();  // a new machine has DOS's own
    EXPECT_EQ(pc::dos_get_vector24(), nullptr);
}

TEST_F(DosTest, TheFloppyDrivesGoUpToTheHighestMappedLetter) {
    // The floppy letters mapped, each to a diskette folder of its own, and the drives a PC has
    // then: a B: needs an A:, which is a drive without a diskette when it is not mapped.
    const struct {
        const char* mapped;
        int floppies;
    } cases[] = {{"", 0}, {"A", 1}, {"B", 2}, {"AB", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("mapped: ") + c.mapped);
        // A fresh configuration in each round, or the letters mapped in the round before would
        // still be there.
        config = pc::Config{};
        config.start = "C:\\";
        map('C', "c");
        mkdir("c");
        for (const char* d = c.mapped; *d; ++d) {
            const std::string folder = std::string("floppy") + *d;
            map(*d, folder);
            // The file holds its folder's name, so reading it shows which folder answered for the
            // letter.
            write(folder + "/DISK.TXT", folder);
        }
        start();
        // Has to follow start(), which clears the vector.
        pc::dos_set_vector24(handler);
        g_answer = {pc::kCritFail, 0x1F};
        // Bit 0: floppy drives present; bits 6 and 7: their number less one.
        const uint16_t word = pc::bios_equipment();
        // With two drives bit 0 is set and bits 6 and 7 hold 1, giving 1 + 1 = 2. With bit 0 clear
        // there are none, whatever the other bits say.
        EXPECT_EQ((word & 1) ? ((word >> 6) & 3) + 1 : 0, c.floppies);
        for (int d = 0; d < 2; ++d) {
            const char letter = static_cast<char>('A' + d);
            SCOPED_TRACE(std::string("drive ") + letter);
            const std::string file = std::string(1, letter) + ":\\DISK.TXT";
            const std::string all = std::string(1, letter) + ":\\*.*";
            // Starts from C:, so a refused change shows as the current drive still being 2.
            ASSERT_EQ(pc::dos_select_drive(2), 26);
            ASSERT_EQ(pc::dos_select_drive(static_cast<uint8_t>(d)), 26);
            g_calls.clear();
            uint16_t error = 0;
            pc::DosFind f;
            // A letter beyond the last floppy drive is an invalid drive, not one that is not
            // ready: the error comes at once and the handler is never called.
            if (d >= c.floppies) {
                EXPECT_EQ(pc::dos_current_drive(), 2);  // no such drive
                EXPECT_EQ(pc::dos_open(file.c_str(), &error), -1);
                EXPECT_EQ(error, pc::kDosInvalidDrive);
                EXPECT_TRUE(g_calls.empty());
                continue;
            }
            EXPECT_EQ(pc::dos_current_drive(), d);
            if (std::strchr(c.mapped, letter) != nullptr) {
                EXPECT_EQ(lines(file.c_str(), 64), Names{std::string("floppy") + letter});
                EXPECT_EQ(pc::dos_find_first(all.c_str(), 0x10, &f), pc::kDosOk);
                EXPECT_TRUE(g_calls.empty());
                continue;
            }
            // Every access meets "drive not ready" (error code 2) for this drive.
            EXPECT_EQ(pc::dos_open(file.c_str(), &error), -1);
            // Reached only for A: when B: alone is mapped. The code is the one the handler
            // answered with.
            EXPECT_EQ(error, 0x1F);
            EXPECT_EQ(pc::dos_find_first(all.c_str(), 0x10, &f), 0x1F);
            // Without a letter the path means the current drive, which is the one selected above.
            EXPECT_EQ(pc::dos_chdir("\\"), 0x1F);
            // One call each for open, find first and chdir. Selecting the drive and asking for the
            // current one are no accesses.
            ASSERT_EQ(g_calls.size(), 3u);
            for (const Call& call : g_calls) {
                EXPECT_EQ(call.device_word, d);
                EXPECT_EQ(call.error_code, 2);
            }
            EXPECT_EQ(pc::dos_host_path(file.c_str()), "");
        }
        pc::shutdown();
    }
}

// ---------------------------------------------------------------------------------------------
// Text files

struct CountingHost : pc::ScriptHost {
    // Counts on the host object itself; everything else behaves as in ScriptHost.
    int refreshes = 0;
    void refresh() override { ++refreshes; }
};

// As DOS's text mode reads: CR LF as LF, a lone CR kept, the end at a Ctrl+Z; every other
// byte as it is, NULs too.
TEST_F(DosTest, LinesAreReadInTextMode) {
    map('C', "c");
    const std::string long_line(100000, 'x');
    const struct {
        const char* name;
        std::string content;
        std::size_t size;
        Names expected;
    } cases[] = {
        {"nul.txt",
         std::string("a\0b\nc\0\n", 7),
         256,
         {std::string("a\0b\n", 4), std::string("c\0\n", 3)}},
        {"nolf.txt", "one\ntwo", 256, {"one\n", "two"}},
        {"cr.txt", "a\rb\rc\r", 256, {"a\rb\rc\r"}},
        {"crlf.txt", "a\r\nb\r\n", 256, {"a\n", "b\n"}},
        {"crcrlf.txt", "a\r\r\n\n\r\rb\n\r", 256, {"a\r\n", "\n", "\r\rb\n", "\r"}},
        {"lfcr.txt", "a\n\rb", 256, {"a\n", "\rb"}},
        // A CR LF is one LF before the line is cut: nothing of it is left for the next read.
        {"cutcrlf.txt", "ab\r\ncd\r\n", 4, {"ab\n", "cd\n"}},
        {"cutlf.txt", "abc\r\n", 4, {"abc", "\n"}},
        {"empty.txt", "", 256, {}},
        {"lf.txt", "\n\n", 256, {"\n", "\n"}},
        {"cut.txt", "abcdefg\n", 4, {"abc", "def", "g\n"}},
        {"exact.txt", "abc\n", 5, {"abc\n"}},
        {"ctrlz.txt",
         "a\r\nb\x1A"
         "c\r\nd\n",
         256,
         {"a\n", "b"}},
        {"zfirst.txt", "\x1A\r\n", 256, {}},
        {"crctrlz.txt", "a\r\x1A\n", 256, {"a\r"}},
    };
    for (const auto& c : cases)
        write(std::string("c/") + c.name, c.content);
    write("c/long.txt", long_line + "\nend");
    // A CR LF across two reads of the file: the CR at the end of one, the LF at the start of
    // the next.
    const std::string before(64 * 1024 - 1, 'v');
    write("c/split.txt", before + "\r\nw\r\n");
    start();
    EXPECT_EQ(lines("C:\\SPLIT.TXT", 70000), (Names{before + "\n", "w\n"}));
    for (const auto& c : cases) {
        EXPECT_EQ(lines((std::string("C:\\") + c.name).c_str(), c.size), c.expected) << c.name;
    }
    // A line of 100,000 characters comes in pieces of 255, across the reader's buffer.
    const Names pieces = lines("C:\\LONG.TXT", 256);
    ASSERT_EQ(pieces.size(), 100001 / 255 + 2);
    std::string joined;
    for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
        if (i + 2 < pieces.size()) {
            EXPECT_EQ(pieces[i].size(), 255u);
        }
        joined += pieces[i];
    }
    EXPECT_EQ(joined, long_line + "\n");
    EXPECT_EQ(pieces.back(), "end");
}

// The whole file through dos_read_line_in_place, at most most bytes a call.
Names lines_in_place(const char* path, std::size_t most) {
    const int h = pc::dos_open(path, nullptr);
    EXPECT_GE(h, 5) << path;
    Names out;
    const char* line = nullptr;
    while (h >= 0) {
        const std::size_t n = pc::dos_read_line_in_place(h, most, &line);
        if (n == 0) break;
        out.emplace_back(line, n);
    }
    pc::dos_close(h);
    return out;
}

// What the file holds at the end of the reader's first 64 KB read and the start of its second
// comes as it would in the middle of a read, through both calls.
TEST_F(DosTest, LinesAcrossTwoReadsOfTheFile) {
    map('C', "c");
    constexpr std::size_t kRead = 64 * 1024;
    const std::string y300(300, 'y'), y5000(5000, 'y');
    const struct {
        const char* name;
        std::size_t before;  // bytes of the tail that lie in the first read
        std::string tail;
        std::size_t most;
        Names expected;
    } cases[] = {
        {"across.txt", 10, "abcdefghijklmnopqrst\r\nu\n", 255, {"abcdefghijklmnopqrst\n", "u\n"}},
        // The CR as the first read's last byte, the LF the second's first.
        {"crlf.txt", 3, "ab\r\ncd\n", 255, {"ab\n", "cd\n"}},
        {"lonecr.txt", 3, "ab\rcd\n", 255, {"ab\rcd\n"}},
        {"crctrlz.txt",
         3,
         "ab\r\x1A"
         "cd\n",
         255,
         {"ab\r"}},
        {"crend.txt", 3, "ab\r", 255, {"ab\r"}},
        {"ctrlzlast.txt",
         3,
         "ab\x1A"
         "cd\n",
         255,
         {"ab"}},
        {"ctrlzfirst.txt",
         4,
         "ab\r\n\x1A"
         "cd\n",
         255,
         {"ab\n"}},
        {"lfend.txt", 3, "ab\ncd", 255, {"ab\n", "cd"}},
        // A line that fills the most exactly, its CR LF across the reads: the LF fits in it, or
        // comes alone when the characters alone fill it.
        {"fullcrlf.txt",
         255,
         std::string(254, 'f') + "\r\ng\n",
         255,
         {std::string(254, 'f') + "\n", "g\n"}},
        {"overcrlf.txt",
         256,
         std::string(255, 'f') + "\r\ng\n",
         255,
         {std::string(255, 'f'), "\n", "g\n"}},
        // Long lines: in pieces of the most, the one across the reads as long as the others.
        {"long.txt", 100, y300 + "\n", 255, {std::string(255, 'y'), std::string(45, 'y') + "\n"}},
        {"longest.txt",
         100,
         y5000 + "\r\n",
         pc::kDosLineMost,
         {std::string(4096, 'y'), std::string(904, 'y') + "\n"}},
        // More than a call can take is at most kDosLineMost.
        {"over.txt", 4001, std::string(4097, 'o'), 5000, {std::string(4096, 'o'), "o"}},
    };
    // The tail after lines of 100 to 199 bytes that fill the rest of the first read.
    const auto head = [&](std::size_t before, std::string& text) {
        const std::size_t n = kRead - before;
        Names out{std::string(n % 100 + 99, 'h') + "\n"};
        for (std::size_t i = 1; i < n / 100; ++i)
            out.push_back(std::string(99, 'h') + "\n");
        for (const std::string& l : out)
            text += l;
        return out;
    };
    for (const auto& c : cases) {
        std::string text;
        head(c.before, text);
        write(std::string("c/") + c.name, text + c.tail);
    }
    start();
    for (const auto& c : cases) {
        const std::string path = std::string("C:\\") + c.name;
        std::string text;
        Names expected = head(c.before, text);
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        EXPECT_EQ(lines_in_place(path.c_str(), c.most), expected) << c.name;
        if (c.most <= pc::kDosLineMost) {
            EXPECT_EQ(lines(path.c_str(), c.most + 1), expected) << c.name;
        }
    }
}

// The host looks at the clock and the terminal once for each 64 KB the reader takes from the
// file, from the first read on, not once a line.
TEST_F(DosTest, ReadsLetTheHostShowTheScreenOnceABuffer) {
    CountingHost counting;
    map('C', "c");
    std::string text;
    for (int i = 0; text.size() < 5 * 65536 + 100; ++i)
        text += std::to_string(i) + "\r\n";
    write("c/doc.txt", text);
    pc::reset(config, counting);
    const int h = pc::dos_open("C:\\DOC.TXT", nullptr);
    char buf[16];
    ASSERT_GT(pc::dos_read_line(h, buf, sizeof buf), 0u);
    EXPECT_EQ(counting.refreshes, 1);
    int lines = 1;
    while (pc::dos_read_line(h, buf, sizeof buf) > 0)
        ++lines;
    pc::dos_close(h);
    EXPECT_GT(lines, 40000);
    // Six reads with bytes, the last one finding the end.
    EXPECT_GE(counting.refreshes, 6);
    EXPECT_LE(counting.refreshes, 7);
    pc::shutdown();
}

TEST_F(DosTest, OpenErrorsAndHandles) {
    map('C', "c");
    mkdir("c/dir");
    write("c/dir/file.txt", "x");
    start();
    const struct {
        const char* path;
        // A missing last part is "file not found", a missing directory before it "path not found".
        uint16_t error;
    } cases[] = {
        {"C:\\DIR\\MISSING.TXT", pc::kDosFileNotFound},
        {"C:\\NODIR\\FILE.TXT", pc::kDosPathNotFound},
        {"K:\\FILE.TXT", pc::kDosInvalidDrive},
        {"C:\\DIR", pc::kDosAccessDenied},  // a directory is no file
        {"C:\\DIR\\..", pc::kDosAccessDenied},
    };
    for (const auto& c : cases) {
        uint16_t error = 0;
        EXPECT_EQ(pc::dos_open(c.path, &error), -1) << c.path;
        EXPECT_EQ(error, c.error) << c.path;
    }
    // Fifteen files at once, handles 5 to 19, then too many.
    std::vector<int> handles;
    for (int i = 0; i < 15; ++i) {
        // Not zero at first, so kDosOk afterwards shows that a successful open writes the code
        // too.
        uint16_t error = 99;
        handles.push_back(pc::dos_open("C:\\DIR\\FILE.TXT", &error));
        EXPECT_EQ(handles.back(), 5 + i);
        EXPECT_EQ(error, pc::kDosOk);
    }
    uint16_t error = 0;
    EXPECT_EQ(pc::dos_open("C:\\DIR\\FILE.TXT", &error), -1);
    EXPECT_EQ(error, pc::kDosTooManyFiles);
    pc::dos_close(handles[3]);
    // The handle just closed is the only free one, so it must be given out again. The path also
    // shows that lower case and a missing drive letter work.
    EXPECT_EQ(pc::dos_open("dir\\file.txt", &error), handles[3]);
    char buf[8];
    EXPECT_EQ(pc::dos_read_line(handles[3], buf, sizeof buf), 1u);
    for (const int h : handles)
        pc::dos_close(h);
    // Closed and unknown handles read nothing; closing them again does no harm.
    EXPECT_EQ(pc::dos_read_line(handles[0], buf, sizeof buf), 0u);
    // 1 lies below the handles given to files; -3 and 1000 are outside the table altogether.
    EXPECT_EQ(pc::dos_read_line(1, buf, sizeof buf), 0u);
    EXPECT_EQ(pc::dos_read_line(-3, buf, sizeof buf), 0u);
    pc::dos_close(handles[0]);
    pc::dos_close(1000);
    // A new machine forgets the files of the old one.
    const int h = pc::dos_open("C:\\DIR\\FILE.TXT", nullptr);
    start();
    EXPECT_EQ(pc::dos_read_line(h, buf, sizeof buf), 0u);
}

// ---------------------------------------------------------------------------------------------
// Console

TEST_F(DosTest, ConsoleOutputGoesThroughTheTeletype) {
    start();
    pc::bios_set_cursor_pos(0, 2, 0);
    // From row 2, column 0: a and b, TAB to 8, c, TAB from 9 to 16, X. Then row 3: Z, and TAB from
    // 1 to 8, where the cursor stays.
    const std::string text = "ab\tc\tX\nZ\t";
    // The count covers all nine characters, TABs and line feed included.
    EXPECT_EQ(pc::dos_write(pc::kHandleConsole, text.data(), text.size()), text.size());
    const uint16_t* cells = pc::displayed_cells();
    const auto ch = [&](int row, int col) {
        // Each cell holds the character in its low byte and the colours in its high byte; a row
        // has 80 cells.
        return static_cast<char>(cells[row * 80 + col] & 0xFF);
    };
    EXPECT_EQ(ch(2, 0), 'a');
    EXPECT_EQ(ch(2, 1), 'b');
    EXPECT_EQ(ch(2, 8), 'c');   // TAB to the next multiple of 8
    EXPECT_EQ(ch(2, 16), 'X');  // from column 9: to 16
    EXPECT_EQ(ch(3, 0), 'Z');   // a line feed starts the next line at its left end
    EXPECT_EQ(pc::cursor(0).row, 3);
    EXPECT_EQ(pc::cursor(0).col, 8);
    EXPECT_EQ(pc::dos_write(7, "x", 1), 0u);  // no such output handle
}

// ---------------------------------------------------------------------------------------------
// Environment and the small services

TEST_F(DosTest, EnvironmentInDosLayout) {
    config.environment = {"PATH=C:\\DOS", "TEMP=C:\\TMP"};
    start();
    EXPECT_STREQ(pc::dos_getenv("COMSPEC"), "C:\\COMMAND.COM");
    EXPECT_STREQ(pc::dos_getenv("PROMPT"), "$p$g");
    EXPECT_STREQ(pc::dos_getenv("PATH"), "C:\\DOS");
    EXPECT_EQ(pc::dos_getenv("NOPE"), nullptr);

    EXPECT_TRUE(pc::dos_putenv("PROMPT=[Shell verlassen mit EXIT]$_$p$g"));
    EXPECT_STREQ(pc::dos_getenv("PROMPT"), "[Shell verlassen mit EXIT]$_$p$g");
    EXPECT_TRUE(pc::dos_putenv("TEMP="));  // removes
    EXPECT_EQ(pc::dos_getenv("TEMP"), nullptr);
    // Removing a setting that is not there counts as success.
    EXPECT_TRUE(pc::dos_putenv("TEMP="));
    EXPECT_STREQ(pc::dos_getenv("PATH"), "C:\\DOS");
    // Refused are a text without an equals sign, one with an empty name and a null pointer.
    EXPECT_FALSE(pc::dos_putenv("NOEQUALS"));
    EXPECT_FALSE(pc::dos_putenv("=X"));
    EXPECT_FALSE(pc::dos_putenv(nullptr));

    config.environment = {"COMSPEC=C:\\4DOS.COM"};  // given settings are kept
    start();
    EXPECT_STREQ(pc::dos_getenv("COMSPEC"), "C:\\4DOS.COM");
    // Defaults are filled in one by one: a given COMSPEC does not keep the missing PROMPT from
    // being added.
    EXPECT_STREQ(pc::dos_getenv("PROMPT"), "$p$g");
}

TEST_F(DosTest, EnvironmentFullAndExactFit) {
    // Set before start(), which builds the environment.
    config.environment_size = 64;
    start();
    // COMSPEC=C:\COMMAND.COM and PROMPT=$p$g take 23 + 12 bytes, the final NUL one more:
    // 28 of 64 are left, for a setting of 27 characters.
    const std::string fits = "A=" + std::string(25, 'x');
    // 28 characters and a NUL need 29 bytes, one too many. A refused setting leaves nothing
    // behind, not even a shortened one.
    EXPECT_FALSE(pc::dos_putenv((fits + "x").c_str()));
    EXPECT_EQ(pc::dos_getenv("A"), nullptr);
    EXPECT_TRUE(pc::dos_putenv(fits.c_str()));
    EXPECT_STREQ(pc::dos_getenv("A"), fits.substr(2).c_str());
    EXPECT_FALSE(pc::dos_putenv("B=1"));
    // Needs 14 bytes where the old setting has 12 and none are free. The old value must survive
    // the failed replacement.
    EXPECT_FALSE(pc::dos_putenv("PROMPT=$p$g$g"));  // a longer replacement does not fit
    EXPECT_STREQ(pc::dos_getenv("PROMPT"), "$p$g");
    EXPECT_TRUE(pc::dos_putenv("PROMPT=$g"));  // a shorter one does
    EXPECT_STREQ(pc::dos_getenv("PROMPT"), "$g");
    // The shorter prompt left 2 bytes free and its own 10 now join them: 12, of which B=1 with its
    // NUL takes 4.
    EXPECT_TRUE(pc::dos_putenv("PROMPT="));  // removing makes room
    EXPECT_TRUE(pc::dos_putenv("B=1"));
    EXPECT_STREQ(pc::dos_getenv("B"), "1");
    // Settings on either side must come through the replacing and removing unchanged.
    EXPECT_STREQ(pc::dos_getenv("A"), fits.substr(2).c_str());
    EXPECT_STREQ(pc::dos_getenv("COMSPEC"), "C:\\COMMAND.COM");

    config.environment_size = 10;  // not even COMSPEC fits
    start();
    EXPECT_EQ(pc::dos_getenv("COMSPEC"), nullptr);
    // Without COMSPEC there is no interpreter to run the command.
    EXPECT_EQ(pc::dos_system("A:\\SETUP.EXE"), -1);
}

TEST_F(DosTest, VersionCommandLinesAndExit) {
    start();
    // The major number is in the low byte, the minor in the high byte: 6.22.
    EXPECT_EQ(pc::dos_version() & 0xFF, 6);
    EXPECT_EQ(pc::dos_version() >> 8, 22);

    host.set_command_result(7);
    EXPECT_EQ(pc::dos_system(" Command "), 7);  // the shell is the host's
    // The host gets the line as it was given, with its spaces and its case.
    EXPECT_EQ(host.commands(), Names{" Command "});
    ASSERT_TRUE(pc::dos_putenv("COMSPEC="));
    EXPECT_EQ(pc::dos_system("command"), -1);  // no interpreter: nothing is run
    EXPECT_EQ(host.commands().size(), 1u);

    // Caught by hand rather than with EXPECT_THROW, so that the exit code can be checked as well.
    try {
        pc::dos_exit(255);
        FAIL() << "dos_exit returned";
    } catch (const pc::ProgramExit& e) {
        EXPECT_EQ(e.code, 255);
    }
}

}  // namespace
