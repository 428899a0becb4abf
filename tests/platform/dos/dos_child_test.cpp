// Child programs: the screen they write on (libvterm into video memory), the keys they get,
// and real programs run through dos_system in a real pseudo-terminal on the script host.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "platform/dos/dos_internal.h"
#include "platform/pc/cp437.h"
#include "tests/platform/dos/dos_fixture.h"
#include "tests/platform/processes.h"

namespace {

namespace fs = std::filesystem;
using Cells = std::array<uint16_t, pc::kRows * pc::kCols>;

// Packs one video memory word, attribute in the high byte and character in the low one: cell('X',
// 0x07) is 0758h.
uint16_t cell(uint8_t ch, uint8_t attr) {
    return static_cast<uint16_t>(attr << 8 | ch);
}

// A page whose every cell differs from its neighbours: character and attribute by position,
// every character but NUL (which shows, and comes back, as a blank) and every attribute.
Cells pattern(bool mono) {
    // The mono page keeps to these eight because the load test expects them back unchanged after a
    // redraw; an attribute such as 08h would not come back.
    static constexpr uint8_t kMonoAttrs[] = {0x07, 0x0F, 0x70, 0x01, 0x09, 0x00, 0x87, 0x8F};
    Cells c{};
    for (int i = 0; i < pc::kRows * pc::kCols; ++i) {
        // Since 7 is odd, i * 7 runs through all 256 attribute values in 256 cells, and i / 256
        // shifts the sequence for the next block. Cell 0 is character 01h in 00h, cell 255 is 01h
        // again but in F9h, cell 256 is 02h in 01h.
        const uint8_t attr = mono ? kMonoAttrs[i % 8] : static_cast<uint8_t>(i * 7 + i / 256);
        c[i] = cell(static_cast<uint8_t>(i % 255 + 1), attr);
    }
    return c;
}

// Returns the raw code page 437 bytes and drops the attributes. Nothing checks the range: a width
// that passes column 79 runs on into the next row.
std::string text_at(const Cells& c, int row, int col, int width) {
    std::string s;
    for (int x = col; x < col + width; ++x)
        s += static_cast<char>(c[row * pc::kCols + x] & 0xFF);
    return s;
}

// --- the screen --------------------------------------------------------------------------------

TEST(ChildScreenTest, ThePictureIsLoadedExactlyInColourAndMono) {
    for (const bool mono : {false, true}) {
        Cells page = pattern(mono);
        const Cells before = page;
        pc::dos_impl::ChildScreen screen(page.data(), mono, 7, 33);
        EXPECT_EQ(screen.row(), 7);
        EXPECT_EQ(screen.col(), 33);
        // Reverse video on and off again: every cell turns and comes back as it was.
        screen.write("\x1b[?5h\x1b[?5l", 10);
        for (int i = 0; i < pc::kRows * pc::kCols; ++i)
            ASSERT_EQ(page[i], before[i]) << "cell " << i << (mono ? " mono" : " colour");
    }
}

TEST(ChildScreenTest, OutputBecomesCodePage437AndPcAttributes) {
    const struct {
        const char* out;
        uint8_t ch, attr;
    } cases[] = {
        {"X", 'X', 0x07},          // the default colours: light grey on black
        {"\x1b[31mX", 'X', 0x04},  // ANSI red is the PC's 4, blue its 1
        {"\x1b[34mX", 'X', 0x01},
        {"\x1b[33;44mX", 'X', 0x16},     // brown (dark yellow) on blue
        {"\x1b[1;31mX", 'X', 0x0C},      // bold brightens a dark colour
        {"\x1b[1mX", 'X', 0x0F},         // and the default one
        {"\x1b[1;91mX", 'X', 0x0C},      // a bright one stays
        {"\x1b[96;45mX", 'X', 0x5B},     // bright cyan on magenta
        {"\x1b[104mX", 'X', 0x17},       // no bright background: the dark one
        {"\x1b[7mX", 'X', 0x70},         // reverse
        {"\x1b[7;32;41mX", 'X', 0x24},   // red on green
        {"\x1b[5;32mX", 'X', 0x82},      // blink
        {"\x1b[38;5;196mX", 'X', 0x04},  // 256 colours: the nearest of the PC's 16
        {"\x1b[38;5;226mX", 'X', 0x0E},
        {"\x1b[38;5;240mX", 'X', 0x08},  // grey 88 is dark grey, 128 light grey
        {"\x1b[38;5;244mX", 'X', 0x07},
        {"\x1b[48;5;21mX", 'X', 0x17},
        {"\x1b[38;2;0;0;139mX", 'X', 0x01},  // RGB
        {"\x1b[38;2;250;250;250;48;2;0;160;0mX", 'X', 0x2F},
        {"\x1b[31m\x1b[0mX", 'X', 0x07},
        {"\xc3\xbc", 0x81, 0x07},      // ü
        {"\xe2\x95\x90", 0xCD, 0x07},  // ═
        {"\xc3\x9f", 0xE1, 0x07},      // ß
        {"\xe2\x82\xac", '?', 0x07},   // € is not in code page 437
        {"\xe2\x98\xba", 0x01, 0x07},  // ☺, the glyph of 01h
    };
    for (const auto& c : cases) {
        Cells page{};
        page.fill(cell(' ', 0x1E));
        pc::dos_impl::ChildScreen screen(page.data(), false, 3, 4);
        screen.write(c.out, std::strlen(c.out));
        EXPECT_EQ(page[3 * pc::kCols + 4], cell(c.ch, c.attr)) << c.out + 1;
        EXPECT_EQ(page[3 * pc::kCols + 5], cell(' ', 0x1E)) << c.out + 1;
        EXPECT_EQ(screen.col(), 5) << c.out + 1;
    }
}

// Cells the output clears or half covers, on a page of yellow on blue with the cursor at 3,4.
TEST(ChildScreenTest, ErasesAndWideCharactersLeaveWhatTheTerminalShows) {
    const struct {
        const char* out;
        uint16_t at4, at5;  // cells 3,4 and 3,5 after it
    } cases[] = {
        // An erase leaves the whole pen: bold, blink and reverse too.
        {"\x1b[1;5;7;31;44m\x1b[K", cell(' ', 0xC1), cell(' ', 0xC1)},
        {"\x1b[0m\x1b[2J", cell(' ', 0x07), cell(' ', 0x07)},
        // A selective erase keeps the cells written under DECSCA.
        {"\x1b[1\"qA\x1b[0\"qB\x1b[4;5H\x1b[?K", cell('A', 0x07), cell(' ', 0x07)},
        {"\x1b[1\"qA\x1b[4;5H\x1b[K", cell(' ', 0x07), cell(' ', 0x07)},
        // A wide character: '?' and a blank in the colours the second cell had.
        {"\x1b[32m\xe4\xb8\xad", cell('?', 0x02), cell(' ', 0x1E)},
    };
    for (const auto& c : cases) {
        Cells page{};
        page.fill(cell('.', 0x1E));
        pc::dos_impl::ChildScreen screen(page.data(), false, 3, 4);
        screen.write(c.out, std::strlen(c.out));
        EXPECT_EQ(page[3 * pc::kCols + 4], c.at4) << c.out + 1;
        EXPECT_EQ(page[3 * pc::kCols + 5], c.at5) << c.out + 1;
    }
}

TEST(ChildScreenTest, MonoShowsNormalBrightUnderlineInverseAndInvisible) {
    const struct {
        const char* out;
        uint8_t attr;
    } cases[] = {
        {"X", 0x07},
        {"\x1b[1mX", 0x0F},
        {"\x1b[4mX", 0x01},
        {"\x1b[1;4mX", 0x09},
        {"\x1b[7mX", 0x70},
        {"\x1b[30;47mX", 0x70},
        {"\x1b[30;40mX", 0x00},
        {"\x1b[5mX", 0x87},
        {"\x1b[31;44mX", 0x70},
        {"\x1b[91mX", 0x0F},
    };
    for (const auto& c : cases) {
        Cells page{};
        page.fill(cell(' ', 0x07));
        pc::dos_impl::ChildScreen screen(page.data(), true, 0, 0);
        screen.write(c.out, std::strlen(c.out));
        EXPECT_EQ(page[0], cell('X', c.attr)) << c.out + 1;
    }
}

TEST(ChildScreenTest, CursorAddressingMapsOneToOne) {
    Cells page = pattern(false);
    const Cells before = page;
    pc::dos_impl::ChildScreen screen(page.data(), false, 0, 0);
    const std::string out = "\x1b[10;20H\x1b[1;33;44mGELB\x1b[0m\x1b[25;79Hzy\x1b[1;1Ha";
    screen.write(out.data(), out.size());
    EXPECT_EQ(text_at(page, 9, 19, 4), "GELB");
    for (int x = 19; x < 23; ++x)
        EXPECT_EQ(page[9 * pc::kCols + x] >> 8, 0x1E);
    EXPECT_EQ(page[24 * pc::kCols + 78], cell('z', 0x07));
    EXPECT_EQ(page[24 * pc::kCols + 79], cell('y', 0x07));  // the last cell, without a scroll
    EXPECT_EQ(page[0], cell('a', 0x07));
    EXPECT_EQ(screen.row(), 0);
    EXPECT_EQ(screen.col(), 1);
    // Everything else is the picture as it was.
    int changed = 0;
    for (int i = 0; i < pc::kRows * pc::kCols; ++i)
        changed += page[i] != before[i];
    EXPECT_EQ(changed, 7);
}

TEST(ChildScreenTest, ScrollingMovesThePictureWithItsExactBytes) {
    // Mono attributes such as 08h have no exact form in the emulator: only a move keeps them.
    Cells page{};
    for (int y = 0; y < pc::kRows; ++y) {
        for (int x = 0; x < pc::kCols; ++x)
            page[y * pc::kCols + x] = cell(static_cast<uint8_t>('A' + y), y % 2 ? 0x08 : 0x78);
    }
    const Cells before = page;
    pc::dos_impl::ChildScreen screen(page.data(), true, 23, 0);
    screen.write("a\r\nb\r\nc\r\n", 9);
    for (int y = 0; y < 21; ++y) {
        for (int x = 0; x < pc::kCols; ++x)
            ASSERT_EQ(page[y * pc::kCols + x], before[(y + 2) * pc::kCols + x]) << y << "," << x;
    }
    // The lines written move up with the scroll that follows them.
    EXPECT_EQ(page[21 * pc::kCols], cell('a', 0x07));
    EXPECT_EQ(page[21 * pc::kCols + 1], before[23 * pc::kCols + 1]);
    EXPECT_EQ(page[22 * pc::kCols], cell('b', 0x07));
    EXPECT_EQ(page[22 * pc::kCols + 1], before[24 * pc::kCols + 1]);
    EXPECT_EQ(page[23 * pc::kCols], cell('c', 0x07));
    for (int x = 1; x < pc::kCols; ++x)
        EXPECT_EQ(page[23 * pc::kCols + x], cell(' ', 0x07)) << x;
    for (int x = 0; x < pc::kCols; ++x)
        EXPECT_EQ(page[24 * pc::kCols + x], cell(' ', 0x07)) << x;
    EXPECT_EQ(screen.row(), 24);
    EXPECT_EQ(screen.col(), 0);
}

TEST(ChildScreenTest, KeysAsAnXtermSendsThem) {
    // A keystroke is the BIOS word, scan code high and character low. Keypad and grey keys (low
    // byte 00h or E0h) give the same sequence, but E0h with scan code 0 is a typed character. The
    // number after the semicolon is 1 plus 1 for Shift, 2 for Alt and 4 for Ctrl, so Ctrl+Up,
    // 8D00h, ends in 1;5A.
    const struct {
        uint16_t keystroke;
        const char* bytes;
    } cases[] = {
        {0x1E61, "a"},
        {0x1E41, "A"},
        {0x0081, "\xc3\xbc"},  // ü
        {0x00E0, "\xce\xb1"},  // α typed on the keypad, not a grey key
        {0x1C0D, "\r"},
        {0xE00D, "\r"},
        {0x0E08, "\x7f"},
        {0x0E7F, "\x08"},
        {0x011B, "\x1b"},
        {0x0F09, "\t"},
        {0x0F00, "\x1b[Z"},
        {0x2E03, "\x03"},
        {0x1A1B, "\x1b"},
        {0x0300, ""},
        {0x4800, "\x1b[A"},
        {0x48E0, "\x1b[A"},
        {0x5000, "\x1b[B"},
        {0x4D00, "\x1b[C"},
        {0x4B00, "\x1b[D"},
        {0x8D00, "\x1b[1;5A"},
        {0x9800, "\x1b[1;3A"},
        {0x7300, "\x1b[1;5D"},
        {0x4700, "\x1b[H"},
        {0x4F00, "\x1b[F"},
        {0x7700, "\x1b[1;5H"},
        {0x4900, "\x1b[5~"},
        {0x5100, "\x1b[6~"},
        {0x7600, "\x1b[6;5~"},
        {0x5200, "\x1b[2~"},
        {0x5300, "\x1b[3~"},
        {0x53E0, "\x1b[3~"},
        {0xA300, "\x1b[3;3~"},
        {0x3B00, "\x1bOP"},
        {0x3E00, "\x1bOS"},
        {0x5400, "\x1b[1;2P"},
        {0x5E00, "\x1b[1;5P"},
        {0x3F00, "\x1b[15~"},
        {0x4400, "\x1b[21~"},
        {0x6200, "\x1b[15;5~"},
        {0x8500, "\x1b[23~"},
        {0x8600, "\x1b[24~"},
        {0x8C00, "\x1b[24;3~"},
        {0x2D00, "\x1bx"},
        {0x1E00,
         "\x1b"
         "a"},
        {0x7800,
         "\x1b"
         "1"},
        {0x8300, "\x1b="},
        {0x2700, "\x1b;"},
        {0x1C00, "\x1b\r"},
        {0x0E00, "\x1b\x7f"},
        {0x8F00, ""},  // Ctrl+keypad 5
    };
    Cells page{};
    for (const auto& c : cases) {
        // A new screen for each key, so that neither output nor terminal modes carry over from the
        // case before.
        pc::dos_impl::ChildScreen screen(page.data(), false, 0, 0);
        screen.key(c.keystroke);
        // Keystroke 0300h must send one NUL byte, which a C string in the table cannot hold, so it
        // is built here. The empty string of 8F00h does mean that nothing is sent.
        const std::string want = c.keystroke == 0x0300 ? std::string(1, '\0') : c.bytes;
        EXPECT_EQ(screen.output(), want) << std::hex << c.keystroke;
    }
    // The cursor keys as the child has asked for them, and the answer to a cursor report.
    pc::dos_impl::ChildScreen screen(page.data(), false, 0, 0);
    screen.write("\x1b[?1h\x1b[4;6H\x1b[6n", 15);
    EXPECT_EQ(screen.output(), "\x1b[4;6R");
    // Reports and keys are collected in the same output, so the answer has to go before the keys
    // are checked.
    screen.output().clear();
    screen.key(0x4800);
    // The application mode changes only the plain cursor key, from ESC [ A to ESC O A; with Ctrl
    // held the sequence keeps its bracket form.
    screen.key(0x8D00);
    EXPECT_EQ(screen.output(), "\x1bOA\x1b[1;5A");
}

// --- real programs -----------------------------------------------------------------------------

struct ChildTest : DosTest {
    // The host folder that the tests see as drive C.
    fs::path c;

    // Leaves start() to each test, which can first write its programs, map another drive or change
    // the configuration.
    void SetUp() override {
        DosTest::SetUp();
        c = map('C', "c");
        fs::create_directories(c);
    }

    // A shell script on C: (host path rel), executable.
    fs::path script(const std::string& rel, const std::string& body,
                    fs::perms perms = fs::perms(0755)) {
        // The file name can end in .EXE, .COM or .BAT, yet the content is a shell script that the
        // host runs by its first line. The permissions are set explicitly, so they do not depend
        // on the umask.
        const fs::path p = write("c/" + rel, "#!/bin/sh\n" + body);
        fs::permissions(p, perms);
        return p;
    }
    // dos_system takes its line in code page 437. In these tests it returns 0 even when the
    // program is killed or cannot be started, so the result alone does not show that a child ran;
    // the screen or a file has to.
    int run(const char* utf8_line) { return pc::dos_system(pc::utf8_to_cp437(utf8_line).c_str()); }
    // A row of the screen without the blanks at its end.
    std::string row(int y) const {
        std::string r = host.row(y);
        while (!r.empty() && r.back() == ' ')
            r.pop_back();
        return r;
    }
    // Clears the displayed page but leaves the cursor where it is; tests that need the output on a
    // certain row set the cursor as well. Tests call it after start().
    void blank_screen() {
        uint16_t* page = pc::video_memory(pc::display_segment());
        std::fill_n(page, pc::kRows * pc::kCols, cell(' ', 0x07));
    }
};

TEST_F(ChildTest, AMegabyteOfOutputEndsOnTheScreen) {
    script("VIEL.EXE", "seq 1 150000\n");  // 1,038,894 bytes
    start();
    pc::bios_set_cursor_pos(0, 0, 0);
    EXPECT_EQ(run("C:\\VIEL.EXE"), 0);
    // The newline after 150000 scrolls once more, so the last 24 numbers, 149977 to 150000, stand
    // on rows 0 to 23 and the bottom row is empty.
    for (int y = 0; y < 24; ++y)
        EXPECT_EQ(row(y), std::to_string(149977 + y)) << y;
    EXPECT_EQ(row(24), "");
    EXPECT_EQ(pc::cursor(0).row, 24);
    EXPECT_EQ(pc::cursor(0).col, 0);
}

TEST_F(ChildTest, CursorAddressingColoursAndTheCursorReport) {
    // Raw mode is needed because the cursor report ends in R, not in a newline: a terminal in line
    // mode would hold it back, and with echo on it would also show on the screen. dd takes exactly
    // the six bytes of ESC [ 3 ; 7 R.
    script("FARBE.EXE",
           "stty raw -echo\n"
           "printf '\\033[5;10H\\033[1;33;44mGELB\\033[0m ok\\033[3;7H\\033[6n'\n"
           "dd bs=1 count=6 of=\"$1\" 2>/dev/null\n"
           "stty sane\n");
    start();
    blank_screen();
    EXPECT_EQ(run("C:\\FARBE.EXE C:\\ANTWORT.TXT"), 0);
    EXPECT_EQ(row(4), "         GELB ok");
    for (int x = 9; x < 13; ++x)
        EXPECT_EQ(host.attr(x, 4), 0x1E) << x;
    EXPECT_EQ(host.attr(13, 4), 0x07);
    // The child's last cursor position, 3;7 counted from 1, becomes the BIOS cursor at row 2,
    // column 6.
    EXPECT_EQ(pc::cursor(0).row, 2);
    EXPECT_EQ(pc::cursor(0).col, 6);
    EXPECT_EQ(read(c / "ANTWORT.TXT"), "\x1b[3;7R");
}

TEST_F(ChildTest, KeysForTheChildReachItAndTheOthersWaitForTheProgram) {
    // The count of 12 is the sum of the keys' bytes: 3 for Up, 3 for F1, 2 for ü, 1 for Ctrl+C, 2
    // for Alt+X and 1 for Enter. With a larger count dd would go on waiting. Raw mode lets Ctrl+C
    // arrive as the byte 03h instead of a signal.
    script("TASTEN.EXE",
           "stty raw -echo\n"
           "printf bereit\n"
           "dd bs=1 count=12 of=\"$1\" 2>/dev/null\n"
           "stty sane\n"
           "printf ' fertig'\n");
    start();
    blank_screen();
    // Steps with the prefix child: go to the running child; F10 has none and has to stay queued
    // for the program that started it.
    host.steps("child:Up child:F1 child:text:ü child:Ctrl+C child:Alt+X child:Enter F10");
    EXPECT_EQ(run("C:\\TASTEN.EXE C:\\TASTEN.TXT"), 0);
    EXPECT_EQ(read(c / "TASTEN.TXT"), "\x1b[A\x1bOP\xc3\xbc\x03\x1bx\r");
    EXPECT_EQ(row(0), "bereit fertig");
    EXPECT_EQ(pc::bios_key_read(), 0x4400);  // F10, for the program after the child
    EXPECT_TRUE(host.done());
}

TEST_F(ChildTest, AChildThatWaitsForAKeyRunsUntilItComes) {
    // The terminal stays in line mode here, so it echoes the input and turns the carriage return
    // of Enter into the newline that ends read.
    script("WARTE.EXE",
           "printf 'Taste?'\n"
           "read -r antwort\n"
           "printf 'weiter:%s' \"$antwort\"\n");
    start();
    blank_screen();
    bool seen = false;
    // Looks at the screen after the prompt and before the answer is typed. The flag shows that the
    // call took place; without it, checks that never ran would pass unnoticed.
    host.child_call([&] {
        EXPECT_EQ(row(0), "Taste?");
        EXPECT_EQ(row(1), "");
        seen = true;
    });
    host.steps("child:text:ja child:Enter");
    const uint32_t clock = host.now();
    EXPECT_EQ(run("C:\\WARTE.EXE"), 0);
    EXPECT_EQ(host.now(), clock);  // real time, not the virtual clock's
    EXPECT_TRUE(seen);
    EXPECT_EQ(row(0), "Taste?ja");  // the terminal echoes what is typed
    EXPECT_EQ(row(1), "weiter:ja");
}

TEST_F(ChildTest, AChildEndedByASignalReturnsAsOneThatExits) {
    // $$ is the shell itself, so it dies before the second printf and only the first word reaches
    // the screen.
    script("KILL.EXE", "printf vorher\nkill -KILL $$\nprintf nachher\n");
    // Ctrl+C is 03h: the terminal turns it into SIGINT for the child.
    script("STRGC.EXE", "printf bereit\nsleep 30\nprintf nie\n");
    start();
    blank_screen();
    EXPECT_EQ(run("C:\\KILL.EXE"), 0);
    EXPECT_EQ(row(0), "vorher");
    pc::bios_set_cursor_pos(0, 2, 0);
    host.steps("child:Ctrl+C");
    const auto begun = std::chrono::steady_clock::now();
    EXPECT_EQ(run("C:\\STRGC.EXE"), 0);
    // The script sleeps for 30 seconds, so ending within 20 shows that the key stopped it and not
    // the end of the sleep.
    EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(20));
    EXPECT_EQ(row(2), "bereit^C");
}

TEST_F(ChildTest, WhatCannotBeStartedGivesADosMessage) {
    mkdir("c/DIR.EXE");
    write("c/FILE.TXT", "x");
    script("RAN.EXE", "echo ran > \"$1\"\n");
    script("PLAIN.EXE", "echo ran > C.RAN\n", fs::perms(0644));
    // Executable, but with neither a known header nor a #! line; it must be refused, not handed to
    // a shell as a script.
    write("c/JUNK.EXE", std::string("\x01\x02\x03 kein Programm\n"));
    // The length is given because the header holds NUL bytes, at which a plain C string would end.
    write("c/DOS.EXE", std::string("MZ\x90\x00\x03\x00\x00\x00", 8));
    write("c/INTERP.EXE", "#!/nonexistent/interp -x\necho ran > C.RAN\n");
    // Without the execute bit these three would be refused like PLAIN.EXE, and their own messages
    // would never be reached.
    for (const char* name : {"JUNK.EXE", "DOS.EXE", "INTERP.EXE"})
        fs::permissions(c / name, fs::perms(0755));
    // A link off the drive: DOS does not list it, and no path goes through it.
    mkdir("outside");
    fs::create_directory_symlink(dir / "outside", c / "OUT");
    // In the last four cases the program itself is good and only its argument cannot be turned
    // into a host path. RAN.EXE would write to that argument, so a C.RAN file would give away that
    // it was started all the same.
    const struct {
        const char* line;
        const char* message;
    } cases[] = {
        {"C:\\NOPE.EXE", "Befehl oder Dateiname nicht gefunden"},
        {"C:\\NOPE", "Befehl oder Dateiname nicht gefunden"},
        {"Q:\\RAN.EXE", "Befehl oder Dateiname nicht gefunden"},
        {"C:\\DIR.EXE", "Befehl oder Dateiname nicht gefunden"},
        {"C:\\PLAIN.EXE", "Zugriff verweigert"},
        {"C:\\JUNK.EXE", "Datei ist kein ausführbares Programm"},
        {"C:\\DOS.EXE", "Dieses DOS-Programm kann hier nicht ausgeführt werden"},
        {"C:\\INTERP.EXE", "Programminterpreter nicht gefunden - /nonexistent/interp"},
        {"C:\\RAN.EXE Q:\\C.RAN", "Ungültige Laufwerksangabe - Q:\\C.RAN"},
        {"C:\\RAN.EXE C:\\FILE.TXT\\C.RAN", "Pfad nicht gefunden - C:\\FILE.TXT\\C.RAN"},
        {"C:\\RAN.EXE C:\\NEU\\ZU_LANGER_NAME", "Pfad nicht gefunden - C:\\NEU\\ZU_LANGER_NAME"},
        {"C:\\RAN.EXE C:\\OUT\\C.RAN", "Pfad nicht gefunden - C:\\OUT\\C.RAN"},
    };
    start();
    for (const auto& k : cases) {
        blank_screen();
        // The message has to begin at the cursor, here column 4, and end with a new line, which
        // puts the cursor at row 11, column 0.
        pc::bios_set_cursor_pos(0, 10, 4);
        EXPECT_EQ(run(k.line), 0) << k.line;
        EXPECT_EQ(row(10), std::string(4, ' ') + k.message) << k.line;
        EXPECT_EQ(pc::cursor(0).row, 11) << k.line;
        EXPECT_EQ(pc::cursor(0).col, 0) << k.line;
        EXPECT_FALSE(fs::exists(c / "C.RAN")) << k.line;
        // The link C:\OUT leads here, so a write through it would not show up on drive C itself.
        EXPECT_FALSE(fs::exists(dir / "outside/C.RAN")) << k.line;
    }
}

TEST_F(ChildTest, AProgramWithoutExtensionIsLookedForAsDosDoes) {
    script("WAHL.COM", "echo COM > \"$1\"\n");
    script("WAHL.EXE", "echo EXE > \"$1\"\n");
    script("WAHL.BAT", "echo BAT > \"$1\"\n");
    script("SUB/ZWEI.EXE", "echo EXE > \"$1\"\n");
    script("SUB/ZWEI.BAT", "echo BAT > \"$1\"\n");
    script("SUB/DREI.BAT", "echo BAT > \"$1\"\n");
    start();
    // Each script writes its own extension, which tells which one was picked: COM before EXE
    // before BAT, unless the line names one. The folder and the relative paths show that the same
    // order holds away from the root.
    const struct {
        const char* cwd;
        const char* line;
        const char* ran;
    } cases[] = {
        {"C:\\", "C:\\WAHL C:\\WER.TXT", "COM\n"},
        {"C:\\", "wahl C:\\WER.TXT", "COM\n"},
        {"C:\\", "WAHL.BAT C:\\WER.TXT", "BAT\n"},
        {"C:\\SUB", "ZWEI C:\\WER.TXT", "EXE\n"},
        {"C:\\SUB", "\\SUB\\DREI C:\\WER.TXT", "BAT\n"},
        {"C:\\SUB", "..\\WAHL C:\\WER.TXT", "COM\n"},
    };
    for (const auto& k : cases) {
        ASSERT_EQ(pc::dos_chdir(k.cwd), pc::kDosOk);
        // Removed first, so that the result of an earlier case cannot pass for this one's.
        fs::remove(c / "WER.TXT");
        EXPECT_EQ(run(k.line), 0) << k.line;
        EXPECT_EQ(read(c / "WER.TXT"), k.ran) << k.line;
    }
}

// The names of a folder's entries as DOS lists them, without "." and "..".
std::vector<std::string> dos_names(const std::string& pattern, uint8_t mask) {
    std::vector<std::string> out;
    for (const std::string& n : DosTest::find_all(pattern.c_str(), mask)) {
        if (n != "." && n != "..") out.push_back(n);
    }
    return out;
}

// Collects paths only: a comparison finds files that were added or removed, not ones whose content
// changed.
std::set<fs::path> tree(const fs::path& root) {
    std::set<fs::path> all;
    for (const auto& e : fs::recursive_directory_iterator(root))
        all.insert(e.path());
    return all;
}

// Falls back to the folder of the running test binary when the build folder is not given in the
// environment.
std::string probe_program() {
    const char* build = std::getenv("KALDO_BUILD_DIR");
    if (build != nullptr) return std::string(build) + "/childprobe_prog";
    return fs::read_symlink("/proc/self/exe").parent_path() / "childprobe_prog";
}

TEST_F(ChildTest, TheProgramGetsExactlyItsArgumentsWhateverTheFolderNamesHold) {
    // Names a shell would act on; DOS sees them under their aliases.
    const std::string outer = "a;b&c|d$(touch pwned)";
    const std::string inner = "`touch x` 'q\" r\nt";
    const std::string file = "pro be;$(id).exe";
    const fs::path a = map('A', "x y`z");
    fs::create_directories(a);
    fs::create_directories(c / outer / inner);
    fs::copy_file(probe_program(), c / outer / inner / file);
    const fs::path out = dir / "probe.out";
    ::setenv("KALDO_PROBE_OUT", out.c_str(), 1);
    ::setenv("KALDO_PROBE_MARK", "geerbt", 1);
    ::setenv("TERM", "dumb", 1);
    start();
    // The aliases are looked up rather than written down here. Each folder holds a single entry,
    // so the one name found must be the right one.
    const std::vector<std::string> outer_dos = dos_names("C:\\*.*", 0x10);
    ASSERT_EQ(outer_dos.size(), 1u);
    const std::string x1 = "C:\\" + outer_dos[0];
    const std::vector<std::string> inner_dos = dos_names(x1 + "\\*.*", 0x10);
    ASSERT_EQ(inner_dos.size(), 1u);
    const std::string x2 = x1 + "\\" + inner_dos[0];
    // The mask 27h takes in read-only, hidden, system and archive files, but no folders; 10h above
    // is the one for folders.
    const std::vector<std::string> file_dos = dos_names(x2 + "\\*.*", 0x27);
    ASSERT_EQ(file_dos.size(), 1u);
    ASSERT_EQ(pc::dos_chdir(x1.c_str()), pc::kDosOk);

    // A descriptor of ours that closes at no exec: the child still gets none but its terminal.
    const int leak = ::open("/dev/null", O_RDONLY);
    // Numbers 0 to 2 are the child's terminal; a descriptor among them could not be told apart in
    // its list.
    ASSERT_GE(leak, 3);
    const std::set<fs::path> before = tree(dir);
    // Runs of blanks and a tab separate the arguments and must not produce empty ones. NEU\SUB
    // does not exist: its path is still translated, and the comparison of the trees below shows
    // that passing it creates nothing.
    const std::string line = x2 + "\\" + file_dos[0] + "  " + x2 + " \t " + x1 + "\\NEU\\SUB " +
                             "Größe /S A:\\ " + inner_dos[0] + "\\..";
    blank_screen();
    EXPECT_EQ(pc::dos_system(pc::utf8_to_cp437(line).c_str()), 0);
    ::unsetenv("KALDO_PROBE_OUT");
    ::unsetenv("KALDO_PROBE_MARK");
    ::close(leak);

    const std::string real_c = fs::canonical(c).string();
    // In the order in which the probe writes its records. TERM was set to dumb above, so xterm
    // shows that the child gets a value of its own, while KALDO_PROBE_MARK is inherited as it is.
    const std::vector<std::string> want = {
        "arg=" + real_c + "/" + outer + "/" + inner + "/" + file,
        "arg=" + real_c + "/" + outer + "/" + inner,
        "arg=" + real_c + "/" + outer + "/NEU/SUB",
        "arg=Größe",
        "arg=/S",
        "arg=" + fs::canonical(a).string(),
        "arg=" + real_c + "/" + outer,  // a relative DOS path, from the current directory
        "cwd=" + real_c + "/" + outer,
        "env:TERM=xterm",
        "env:COLUMNS=80",
        "env:LINES=25",
        "env:KALDO_PROBE_MARK=geerbt",
        "fd=0",
        "fd=1",
        "fd=2",
        "tty=111",
        "size=25x80",
        "session=1",
    };
    std::vector<std::string> got;
    const std::string report = read(out);
    // Records end in NUL, not in a newline, because one of the folder names contains a newline.
    for (std::size_t i = 0; i < report.size();) {
        const std::size_t end = report.find('\0', i);
        got.push_back(report.substr(i, end - i));
        i = end + 1;
    }
    EXPECT_EQ(got, want);
    EXPECT_EQ(row(0), "Probe fertig");
    // Nothing ran but the program: no file appeared that it did not write.
    std::set<fs::path> after = tree(dir);
    // The report lies inside the watched folder and is the one file the probe may add.
    after.erase(out);
    EXPECT_EQ(after, before);
}

TEST_F(ChildTest, TheSampleDisketteUnpacksIntoATargetItCreates) {
    // Entry 0 is drive A; it has to be set before start().
    config.drives[0] = KALDO_SOURCE_DIR "/share/diskette";
    start();
    blank_screen();
    pc::bios_set_cursor_pos(0, 3, 0);
    EXPECT_EQ(run("A:\\WP51\\WP51.EXE  C:\\TREIBER"), 0);
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(KALDO_SOURCE_DIR "/tools/diskette/WP51/files"))
        files.push_back(e.path().filename().string());
    // A directory iterator gives no fixed order, so both lists are sorted before they are
    // compared.
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty());
    std::vector<std::string> unpacked;
    for (const auto& e : fs::directory_iterator(c / "TREIBER"))
        unpacked.push_back(e.path().filename().string());
    std::sort(unpacked.begin(), unpacked.end());
    EXPECT_EQ(unpacked, files);
    // The archive's lines from the cursor on: its title, a line per file, the count.
    EXPECT_EQ(row(3), "KALDO Treiberarchiv WP51.EXE - WordPerfect Version 5.1");
    // A set, because the order in which the archive unpacks its files is not part of the check.
    std::set<std::string> lines;
    for (int y = 4; y < 4 + static_cast<int>(files.size()); ++y)
        lines.insert(row(y));
    for (const std::string& f : files) {
        char want[64];
        // Names are padded to 12 characters, the longest 8.3 name with its dot, so the dots line
        // up.
        std::snprintf(want, sizeof want, "Entpacke %-12s ... OK", f.c_str());
        EXPECT_EQ(lines.count(want), 1u) << want;
    }
    EXPECT_EQ(row(4 + static_cast<int>(files.size())),
              "        " + std::to_string(files.size()) + " Datei(en) entpackt");
}

// The host side learns how each program ended: a child's exit status as a shell gives it;
// nothing for what never ran.
TEST_F(ChildTest, TheLastProgramsEndIsKeptForTheHost) {
    script("NULL.EXE", "exit 0\n");
    script("DREI.EXE", "exit 3\n");
    script("KILL.EXE", "kill -KILL $$\n");
    start();
    using K = pc::ProgramResult::Kind;
    struct Case {
        const char* line;
        K kind;
        bool started;
        int status;
    } cases[] = {
        {"C:\\NULL.EXE", K::Child, true, 0},
        {"C:\\DREI.EXE", K::Child, true, 3},
        {"C:\\KILL.EXE", K::Child, true, 128 + SIGKILL},
        {"C:\\FEHLT.EXE", K::None, false, -1},
    };
    for (const Case& k : cases) {
        blank_screen();
        EXPECT_EQ(run(k.line), 0) << k.line;
        const pc::ProgramResult r = pc::dos_last_program();
        EXPECT_EQ(r.kind, k.kind) << k.line;
        EXPECT_EQ(r.started, k.started) << k.line;
        EXPECT_EQ(r.status, k.status) << k.line;
    }
}

TEST_F(ChildTest, AChildThatOutlivesTheLimitIsKilledAndTheTestToldWhy) {
    // exec puts sleep in the shell's place under the same process number, so the number in the
    // file is that of the process the limit has to end.
    script("EWIG.EXE", "echo $$ > \"$1\"\nexec sleep 30\n");
    start();
    host.set_child_limit(std::chrono::milliseconds(300));
    host.key("F10");  // for the program: it does not reach the child
    const auto begun = std::chrono::steady_clock::now();
    EXPECT_THROW(run("C:\\EWIG.EXE C:\\PID.TXT"), pc::ChildTimeout);
    EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(20));
    const pid_t pid = std::stoi(read(c / "PID.TXT"));
    // Signal 0 only asks whether the process exists. One that was killed but not yet waited for
    // would still be found, so ESRCH shows that both were done.
    EXPECT_EQ(::kill(pid, 0), -1);  // killed and reaped
    EXPECT_EQ(errno, ESRCH);
    // The key is still queued after the exception: the ended child has not used it up.
    EXPECT_EQ(pc::bios_key_read(), 0x4400);
}

// --- what a child program leaves running ---------------------------------------------------------

using kaldo_test::gone;
using kaldo_test::our_children;
using kaldo_test::pids_in;
using kaldo_test::state_of;

// Each of them gone; a survivor is killed, so that the failure is all it leaves behind.
void expect_all_gone(const std::vector<pid_t>& pids) {
    for (const pid_t pid : pids) {
        EXPECT_TRUE(gone(pid)) << pid;
        if (!gone(pid)) ::kill(pid, SIGKILL);
    }
}

TEST_F(ChildTest, WhatAChildLeavesRunningEndsAndIsReapedWithIt) {
    const fs::path pids = dir / "pids", lpt = dir / "lpt.pid";
    // Each process it leaves writes its pid and sleeps; what ignores SIGTERM needs SIGKILL.
    script("BLEIB", "echo $$ >> \"$KALDO_PIDS\"\nexec sleep 1000\n");
    script("REST.EXE",
           "b=\"$(dirname \"$0\")/BLEIB\"\n"
           "\"$b\" &\n"                                       // a background job, in its group
           "nohup \"$b\" >/dev/null 2>&1 &\n"                 // immune to the hang-up
           "(trap '' HUP TERM; exec \"$b\") &\n"              // deaf to both: only SIGKILL ends it
           "sh -c '(trap \"\" HUP; exec \"$0\") &' \"$b\"\n"  // orphaned by a subshell
           "setsid \"$b\" &\n"                                // a session of its own
           "setsid sh -c '\"$0\" & exec \"$0\"' \"$b\" &\n"   // and one with a child of its own
           "until [ \"$(wc -l < \"$KALDO_PIDS\")\" -ge 7 ]; do sleep 0.02; done 2>/dev/null\n"
           "echo fertig\n");
    ::setenv("KALDO_PIDS", pids.c_str(), 1);
    // The printer command meanwhile: a child of ours that is none of the program's, still
    // running, or ended and not yet waited for by the printer.
    const struct {
        const char* what;
        const char* body;
        char state;
    } printers[] = {{"running", "cat > /dev/null\n", 'S'}, {"ended", "read -r line\n", 'Z'}};
    for (const auto& lp : printers) {
        SCOPED_TRACE(lp.what);
        fs::remove(pids);
        fs::remove(lpt);
        config.printer_command =
            write("lpt.sh", "#!/bin/sh\necho $$ > " + lpt.string() + "\n" + lp.body).string();
        fs::permissions(dir / "lpt.sh", fs::perms::owner_all);
        start();
        ASSERT_EQ(pc::dos_write(pc::kHandlePrinter, "Seite\n", 6), 6u);
        pid_t printer = 0;
        for (int i = 0;
             i < 500 && (pids_in(lpt).empty() || state_of(printer = pids_in(lpt)[0]) != lp.state);
             ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_EQ(state_of(printer), lp.state);
        // And one of this thread's, ended and not waited for: for whoever started it to reap.
        const pid_t own = ::fork();
        if (own == 0) ::_exit(0);
        while (state_of(own) != 'Z')
            std::this_thread::sleep_for(std::chrono::milliseconds(1));

        const auto begun = std::chrono::steady_clock::now();
        EXPECT_EQ(run("C:\\REST.EXE"), 0);
        EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(5));
        const std::vector<pid_t> left = pids_in(pids);
        EXPECT_EQ(left.size(), 7u);
        expect_all_gone(left);
        // Nothing of it is left to us, not even a zombie; the printer command is left as it
        // was, its status for the printer to take.
        EXPECT_EQ(our_children(), (std::set<pid_t>{printer, own}));
        EXPECT_EQ(state_of(printer), lp.state);
        int status = -1;
        EXPECT_EQ(::waitpid(own, &status, 0), own);
        EXPECT_EQ(status, 0);
        pc::shutdown();
        EXPECT_EQ(pc::printer_failures(), 0);
        EXPECT_TRUE(gone(printer));
    }
    ::unsetenv("KALDO_PIDS");
}

TEST_F(ChildTest, AChildKilledForItsTimeTakesWhatItLeftWithIt) {
    const fs::path pids = dir / "pids";
    script("BLEIB", "echo $$ >> \"$KALDO_PIDS\"\nexec sleep 1000\n");
    script("EWIG.EXE",
           "b=\"$(dirname \"$0\")/BLEIB\"\n"
           "setsid \"$b\" &\n"
           "(trap '' HUP TERM; exec \"$b\") &\n"
           "until [ \"$(wc -l < \"$KALDO_PIDS\")\" -ge 2 ]; do sleep 0.02; done 2>/dev/null\n"
           "exec \"$b\"\n");
    ::setenv("KALDO_PIDS", pids.c_str(), 1);
    start();
    host.set_child_limit(std::chrono::milliseconds(1000));
    EXPECT_THROW(run("C:\\EWIG.EXE"), pc::ChildTimeout);
    ::unsetenv("KALDO_PIDS");
    const std::vector<pid_t> left = pids_in(pids);
    EXPECT_EQ(left.size(), 3u);
    expect_all_gone(left);
    EXPECT_EQ(our_children(), std::set<pid_t>{});
}

}  // namespace
