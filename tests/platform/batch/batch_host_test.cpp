// The headless host's lines: what DOS writes on the console comes out on standard output, each
// row once and in order, the ones scrolled off the top first, then the rest of the screen.
// (The locale's characters: tests/app/unattended_test.sh.)
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/batch/batch_host.h"
#include "platform/dos/dos.h"

namespace {

const char* g_text = "";

int schreiben(int, char**) {
    pc::dos_write(pc::kHandleConsole, g_text, std::strlen(g_text));
    return 7;
}

// What run_batch writes on standard output for the console text, and the entry's code.
std::string ausgabe(const std::string& text, int* code = nullptr) {
    g_text = text.c_str();
    std::fflush(stdout);
    char name[] = "/tmp/kaldo-batch-XXXXXX";
    const int fd = ::mkstemp(name);
    const int saved = ::dup(1);
    ::dup2(fd, 1);
    char arg0[] = "test";
    char* argv[] = {arg0, nullptr};
    const int result = pc::run_batch(pc::Config{}, schreiben, 1, argv);
    std::fflush(stdout);
    ::dup2(saved, 1);
    ::close(saved);
    ::close(fd);
    if (code != nullptr) *code = result;
    std::ifstream in(name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    ::unlink(name);
    return s.str();
}

TEST(BatchHost, RowsScrolledOffComeFirstThenTheRestInOrder) {
    std::string text, want;
    for (int i = 1; i <= 60; ++i) {
        text += "Zeile " + std::to_string(i) + "\n";
        want += "Zeile " + std::to_string(i) + "\n";
    }
    int code = 0;
    EXPECT_EQ(ausgabe(text, &code), want);
    EXPECT_EQ(code, 7);
}

TEST(BatchHost, EmptyLinesStayAndTheLastLineNeedsNoLineEnd) {
    EXPECT_EQ(ausgabe("eins\n\n  drei  \nvier"), "eins\n\n  drei\nvier\n");
    EXPECT_EQ(ausgabe(""), "");
    EXPECT_EQ(ausgabe("\n\n"), "\n\n");
}

TEST(BatchHost, ALineLongerThanTheScreenWrapsAtEightyColumns) {
    const std::string lang(100, 'x');
    EXPECT_EQ(ausgabe(lang + "\n"), std::string(80, 'x') + "\n" + std::string(20, 'x') + "\n");
}

}  // namespace
