// LPT1: its status and the text reaching a printer file or a printer command.
#include <signal.h>

#include "tests/platform/dos/dos_fixture.h"

namespace {

namespace fs = std::filesystem;

// "Grüße" TAB "─OK" CR LF FF in code page 437.
const std::string kText =
    "Gr\x81\xE1"
    "e\t\xC4OK\r\n\f";
const std::string kTextUtf8 = "Grüße\t─OK\r\n\f";

TEST_F(DosTest, PrinterStatusFollowsTheSink) {
    mkdir("spool");
    const struct {
        std::string command, file;
        uint8_t status;
    } cases[] = {
        {"", "", 0x08},
        {"", (dir / "spool/lpt1.txt").string(), 0x90},
        {"", (dir / "missing/lpt1.txt").string(), 0x08},
        {"cat", "", 0x90},
        {"  cat  -u ", "", 0x90},
        {"kaldo-no-such-printer", "", 0x08},
        {(dir / "spool").string(), "", 0x08},  // a directory is no command
        {"/bin/sh", "", 0x90},
    };
    for (const auto& c : cases) {
        config.printer_command = c.command;
        config.printer_file = c.file;
        start();
        EXPECT_EQ(pc::bios_printer_status(0), c.status) << c.command << c.file;
        for (const uint8_t port : {1, 2})
            EXPECT_EQ(pc::bios_printer_status(port), 0x08);
    }
    // Nothing to print to: the text is not taken.
    config.printer_command.clear();
    config.printer_file.clear();
    start();
    EXPECT_EQ(pc::dos_write(pc::kHandlePrinter, kText.data(), kText.size()), 0u);
}

TEST_F(DosTest, PrintedTextIsAppendedToThePrinterFile) {
    const fs::path file = write("lpt1.txt", "before\n");
    config.printer_file = file.string();
    for (const bool raw : {false, true}) {
        config.printer_raw = raw;
        start();
        ASSERT_EQ(pc::bios_printer_status(0), 0x90);
        EXPECT_EQ(pc::dos_write(pc::kHandlePrinter, kText.data(), kText.size()), kText.size());
        EXPECT_EQ(pc::dos_write(pc::kHandlePrinter, "\x7F\x1B", 2), 2u);  // controls as they are
        pc::shutdown();
    }
    EXPECT_EQ(read(file), "before\n" + kTextUtf8 + "\x7F\x1B" + kText + "\x7F\x1B");
}

TEST_F(DosTest, APrinterCommandGetsTheTextOnItsInputWithoutAShell) {
    // Split into words on blanks and started directly: ';' is part of a file name here.
    const fs::path out = dir / "out.txt", odd = dir / "x;touch";
    config.printer_command = "tee -a " + out.string() + "  " + odd.string();
    start();
    EXPECT_EQ(pc::bios_printer_status(0), 0x90);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(pc::dos_write(pc::kHandlePrinter, kText.data(), kText.size()), kText.size());
    pc::shutdown();  // closes its input; the command ends
    EXPECT_EQ(read(out), kTextUtf8 + kTextUtf8 + kTextUtf8);
    EXPECT_EQ(read(odd), read(out));
    EXPECT_FALSE(fs::exists(dir / "touch"));
}

TEST_F(DosTest, AFormFeedHandsThePrintoutToTheCommandAtOnce) {
    // A spooler takes a job at the end of its input: each printout is one run of the command.
    const fs::path jobs = dir / "jobs";
    fs::create_directory(jobs);
    const fs::path script = dir / "spool.sh";
    {
        std::ofstream s(script);
        s << "#!/bin/sh\nf=$(mktemp " << jobs.string() << "/job.XXXXXX)\ncat > \"$f\"\n";
    }
    fs::permissions(script, fs::perms::owner_all);
    config.printer_command = script.string();
    start();
    const std::string page = "Seite\n\f";
    ASSERT_EQ(pc::dos_write(pc::kHandlePrinter, page.data(), page.size()), page.size());
    ASSERT_EQ(pc::dos_write(pc::kHandlePrinter, page.data(), page.size()), page.size());
    // The second printout started a new run only after the first had its input closed.
    pc::shutdown();
    int count = 0;
    for (const auto& e : fs::directory_iterator(jobs)) {
        EXPECT_EQ(read(e.path()), page);
        ++count;
    }
    EXPECT_EQ(count, 2);
}

TEST_F(DosTest, APrinterCommandThatEndsEarlyDoesNotEndTheProgram) {
    struct sigaction current {};
    ASSERT_EQ(::sigaction(SIGPIPE, nullptr, &current), 0);
    ASSERT_EQ(current.sa_handler, SIG_DFL);  // so a SIGPIPE would end this test
    config.printer_command = "true";
    start();
    const std::string chunk(64 * 1024, 'x');
    int refused = 0;
    for (int i = 0; i < 40; ++i) {
        if (pc::dos_write(pc::kHandlePrinter, chunk.data(), chunk.size()) == 0) ++refused;
    }
    EXPECT_GT(refused, 0);
    EXPECT_EQ(pc::bios_printer_status(0), 0x90);  // it can be started again
    sigset_t pending;
    sigpending(&pending);
    EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
}

}  // namespace
