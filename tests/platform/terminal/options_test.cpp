// The Linux command line: what each option sets, and the bad command lines that end with 2.
#include "platform/terminal/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Parsed {
    int result;
    pc::Options options;
    std::string message;
};

Parsed parse(std::vector<std::string> args) {
    args.insert(args.begin(), "kaldo-install");
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    Parsed p;
    p.result = pc::parse_options(static_cast<int>(args.size()), argv.data(), p.options, p.message);
    return p;
}

TEST(Options, EachOptionSetsWhatItSays) {
    const Parsed p = parse({"--drive", "a=/tmp/disk", "--drive=C=/tmp/c", "--start", "c:\\TREIBER",
                            "--printer-file", "/tmp/lpt1", "--printer-raw", "--mono", "--colors",
                            "256", "--no-mouse", "--sound", "off"});
    ASSERT_EQ(p.result, 0) << p.message;
    EXPECT_TRUE(p.options.drives_given);
    EXPECT_EQ(p.options.machine.drives[0], "/tmp/disk");
    EXPECT_EQ(p.options.machine.drives[2], "/tmp/c");
    EXPECT_TRUE(p.options.machine.drives[1].empty());
    EXPECT_EQ(p.options.machine.start, "C:\\TREIBER");
    EXPECT_EQ(p.options.machine.printer_file, "/tmp/lpt1");
    EXPECT_TRUE(p.options.machine.printer_raw);
    EXPECT_TRUE(p.options.machine.mono);
    EXPECT_FALSE(p.options.machine.mouse);
    EXPECT_EQ(p.options.colors, pc::ColorMode::Palette256);
    EXPECT_EQ(p.options.sound, pc::SoundMode::Off);

    const Parsed q =
        parse({"--printer", "lp -d kaldo", "--colors", "truecolor", "--sound", "tone"});
    ASSERT_EQ(q.result, 0) << q.message;
    EXPECT_EQ(q.options.machine.printer_command, "lp -d kaldo");
    EXPECT_EQ(q.options.colors, pc::ColorMode::Truecolor);
    EXPECT_EQ(q.options.sound, pc::SoundMode::Tone);
    EXPECT_FALSE(q.options.drives_given);
    EXPECT_TRUE(parse({"--help"}).options.help);
    EXPECT_TRUE(parse({"--version"}).options.version);
}

TEST(Options, BadCommandLinesGiveTwoWithAReason) {
    const std::vector<std::vector<std::string>> bad = {
        {"--bogus"},
        {"-x"},
        {"--drive"},                                 // value missing
        {"--drive", "1=/tmp"},                       // not a letter
        {"--drive", "AB=/tmp"},                      // not one letter
        {"--drive", "A/tmp"},                        // no '='
        {"--drive", "A="},                           // no folder
        {"--drive", "a=/tmp", "--drive", "A=/x"},    // the same drive twice
        {"--start", "C:TREIBER"},                    // not L:\PATH
        {"--start", "1:\\X"},                        // not a letter
        {"--drive", "A=/tmp", "--start", "C:\\"},    // drive not mapped
        {"--start", "D:\\"},                         // not in the default map
        {"--printer", "lp", "--printer-file", "f"},  // two sinks
        {"--colors", "8"},
        {"--sound", "loud"},
        {"extra"},  // no arguments
    };
    for (const auto& args : bad) {
        const Parsed p = parse(args);
        EXPECT_EQ(p.result, 2) << args[0];
        EXPECT_FALSE(p.message.empty()) << args[0];
    }
}

TEST(Options, HelpListsEveryOption) {
    const std::string help = pc::usage_text("/usr/bin/kaldo-install");
    EXPECT_EQ(help.rfind("Usage: kaldo-install ", 0), 0u);
    for (const char* option :
         {"--drive L=DIR", "--start L:\\PATH", "--printer COMMAND", "--printer-file FILE",
          "--printer-raw", "--mono", "--colors 16|256|truecolor", "--no-mouse",
          "--sound bell|tone|off", "--help", "--version"})
        EXPECT_NE(help.find(option), std::string::npos) << option;
}

}  // namespace
