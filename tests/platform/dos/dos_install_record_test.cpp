// The record of installations as a file: its JSON lines read back by Python's json module (an
// independent reader), damaged lines kept and skipped with one warning, and appends from
// processes at once, each entry there with its own number.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "platform/dos/dos_install_parts.h"
#include "tests/test_text.h"

namespace {

namespace fs = std::filesystem;
using pc::dos_impl::RecordEntry;

struct RecordTest : ::testing::Test {
    fs::path dir;
    std::string record;
    void SetUp() override {
        char tmpl[] = "/tmp/kaldo-record.XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
        record = (dir / "state/kaldo-install/installed.jsonl").string();
    }
    void TearDown() override { fs::remove_all(dir); }

    static RecordEntry installation(const std::string& target) {
        RecordEntry e;
        e.folder = "A:\\WP51";
        e.application = "WordPerfect 5.1";
        e.archive = "WP51.EXE";
        e.target = target;
        e.drive_folder = "/drives/c";
        e.host = "/drives/c/TREIBER";
        e.status = 0;
        e.time = "2027-01-02T03:04:05Z";
        e.number = 7;
        e.files = {{"WP51.PRS", 12, std::string(64, 'a')}};
        e.folders = {target};
        return e;
    }
};

// Each tricky string in a DOS field (code page 437) and in a host field (bytes), as Python
// reads them back: the DOS one as its code page 437 glyphs, the host one as its UTF-8.
TEST_F(RecordTest, TrickyStringsAreValidJsonAndComeBackAsWritten) {
    struct Case {
        const char* name;
        std::string dos;       // code page 437
        std::string dos_utf8;  // what a JSON reader must see
        std::string host;      // host bytes
        std::string host_utf8;
    };
    const Case cases[] = {
        {"quotes", "C:\\\"X\"", "C:\\\"X\"", "/a\"b'c", "/a\"b'c"},
        {"backslashes of a DOS path", "C:\\TREIBER\\WP51\\", "C:\\TREIBER\\WP51\\", "/x\\y",
         "/x\\y"},
        {"umlauts", "C:\\M\x81LLER\\\x84\x94\xE1", "C:\\MüLLER\\äöß", "/home/jürgen",
         "/home/jürgen"},
        {"control bytes", "C:\\A\x01\x1F", "C:\\A☺▼", "/a\nb\tc\x01\x7f", "/a\nb\tc\x01\x7f"},
        {"a byte that is no UTF-8", "C:\\\xFF", "C:\\\u00a0", "/a\xFFz", "/a\uFFFDz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordEntry e = installation(c.dos);
        e.application = c.dos;
        e.files[0].path = c.dos.substr(3);
        e.host = c.host;
        const std::string line = pc::dos_impl::encode_entry(e);
        EXPECT_EQ(line.find('\n'), std::string::npos);
        const fs::path file = dir / "line.json";
        std::ofstream(file, std::ios::binary) << line;
        const std::string py =
            "import json,sys; e=json.load(open(sys.argv[1],encoding='utf-8')); "
            "sys.stdout.buffer.write('\\0'.join([e['target'],e['application'],"
            "e['files'][0]['path'],e['host']]).encode('utf-8'))";
        const std::string out =
            test_text::command_output("python3 -c \"" + py + "\" " + file.string());
        EXPECT_EQ(
            out, c.dos_utf8 + '\0' + c.dos_utf8 + '\0' + c.dos_utf8.substr(3) + '\0' + c.host_utf8);
        RecordEntry back;
        ASSERT_TRUE(pc::dos_impl::decode_entry(line, back));
        EXPECT_EQ(back.target, c.dos);
        EXPECT_EQ(back.application, c.dos);
        EXPECT_EQ(back.files[0].path, c.dos.substr(3));
        EXPECT_EQ(back.host, c.host_utf8);
    }
}

// What another program might have left: each refused as an entry.
TEST_F(RecordTest, LinesThatAreNoEntryAreRefused) {
    const std::string good = pc::dos_impl::encode_entry(installation("C:\\TREIBER"));
    RecordEntry e;
    ASSERT_TRUE(pc::dos_impl::decode_entry(good, e));
    EXPECT_EQ(e.number, 7);
    for (const std::string& bad :
         {good.substr(0, good.size() / 2), std::string("garbage"), std::string("[]"), good + "x",
          std::string("{\"kind\":\"x\"}"), std::string("{\"kind\":\"install\"}")}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(pc::dos_impl::decode_entry(bad, e));
    }
}

// A half line and garbage stay in the file as they were, each entry after them is read, and
// the reader warns once.
TEST_F(RecordTest, DamagedLinesAreKeptAndSkippedWithOneWarning) {
    RecordEntry first = installation("C:\\EINS");
    std::string message;
    ASSERT_TRUE(pc::dos_impl::append_record(record, first, message)) << message;
    {
        std::ofstream out(record, std::ios::app | std::ios::binary);
        out << "garbage\n{\"kind\":\"install\",\"n\":";  // a half line at the end
    }
    RecordEntry second = installation("C:\\ZWEI");
    ASSERT_TRUE(pc::dos_impl::append_record(record, second, message)) << message;
    EXPECT_EQ(second.number, 2);
    const std::string text = test_text::file_bytes(record);
    EXPECT_NE(text.find("\ngarbage\n{\"kind\":\"install\",\"n\":\n{"), std::string::npos) << text;

    pc::dos_impl::Record r;
    ASSERT_TRUE(pc::dos_impl::read_record(record, r, message));
    ASSERT_EQ(r.entries.size(), 2u);
    EXPECT_EQ(r.entries[1].target, "C:\\ZWEI");
    EXPECT_EQ(r.damaged, 2);
    EXPECT_EQ(r.first_damaged, 2);
    testing::internal::CaptureStderr();
    pc::dos_impl::warn_damaged(record, r);
    const std::string warning = testing::internal::GetCapturedStderr();
    EXPECT_EQ(warning,
              "kaldo-install: " + record + ": 2 damaged lines were skipped, the first is line 2\n");
    // The folders made for it are the user's alone, and so is the record.
    struct stat st {};
    ASSERT_EQ(::stat((dir / "state/kaldo-install").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(record.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Two processes appending at once: every entry there, numbered 1 to 2n without a gap, and no
// damaged line; no temporary file left beside the record.
// A writer killed between its temporary and the rename leaves the temporary; the next one,
// holding the lock, takes it away, and nothing else beside the record.
TEST_F(RecordTest, TheTemporaryOfAKilledWriterIsSweptByTheNext) {
    RecordEntry e = installation("C:\\TREIBER");
    std::string message;
    ASSERT_TRUE(pc::dos_impl::append_record(record, e, message)) << message;
    const fs::path folder = fs::path(record).parent_path();
    for (const char* name : {"installed.jsonl.Ab3xYz", "installed.jsonl.bak", "other.Ab3xYz"})
        std::ofstream(folder / name) << "{\"half";
    ASSERT_TRUE(pc::dos_impl::append_record(record, e, message)) << message;
    std::set<std::string> names;
    for (const auto& f : fs::directory_iterator(folder))
        names.insert(f.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"installed.jsonl", "installed.jsonl.lock",
                                            "installed.jsonl.bak", "other.Ab3xYz"}));
}

TEST_F(RecordTest, ConcurrentAppendsKeepEveryEntry) {
    constexpr int kEach = 40;
    pid_t children[2];
    for (pid_t& child : children) {
        child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int i = 0; i < kEach; ++i) {
                RecordEntry e = installation("C:\\P" + std::to_string(::getpid() % 1000));
                std::string message;
                if (!pc::dos_impl::append_record(record, e, message)) ::_exit(1);
            }
            ::_exit(0);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    pc::dos_impl::Record r;
    std::string message;
    ASSERT_TRUE(pc::dos_impl::read_record(record, r, message));
    EXPECT_EQ(r.damaged, 0);
    std::set<int> numbers;
    std::set<std::string> targets;
    for (const RecordEntry& e : r.entries) {
        numbers.insert(e.number);
        targets.insert(e.target);
    }
    EXPECT_EQ(r.entries.size(), 2u * kEach);
    EXPECT_EQ(numbers.size(), 2u * kEach);
    EXPECT_EQ(*numbers.begin(), 1);
    EXPECT_EQ(*numbers.rbegin(), 2 * kEach);
    EXPECT_EQ(targets.size(), 2u);
    std::set<std::string> names;
    for (const auto& f : fs::directory_iterator(dir / "state/kaldo-install"))
        names.insert(f.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"installed.jsonl", "installed.jsonl.lock"}));
}

}  // namespace
