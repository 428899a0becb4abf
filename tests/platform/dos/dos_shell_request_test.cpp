// The interactive shell: DOS hands the host one request with all it needs.
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/dos/host_path.h"
#include "tests/platform/dos/dos_fixture.h"

namespace {

namespace fs = std::filesystem;

// $SHELL for the length of a test.
struct ShellVariable {
    explicit ShellVariable(const char* value) {
        if (const char* old = std::getenv("SHELL")) saved = old, had = true;
        if (value != nullptr)
            ::setenv("SHELL", value, 1);
        else
            ::unsetenv("SHELL");
    }
    ~ShellVariable() {
        if (had)
            ::setenv("SHELL", saved.c_str(), 1);
        else
            ::unsetenv("SHELL");
    }
    std::string saved;
    bool had = false;
};

struct DosShellRequestTest : DosTest {};

TEST_F(DosShellRequestTest, TheRequestHoldsTheShellTheFolderOfTheCurrentDirectoryAndThePrompt) {
    map('C', "c");
    mkdir("c/treiber/word");
    start();
    ASSERT_EQ(pc::dos_chdir("C:\\TREIBER\\WORD"), pc::kDosOk);
    ASSERT_TRUE(pc::dos_putenv("PROMPT=[Shell verlassen mit EXIT]$_$p$g"));
    ShellVariable shell("sh");
    host.set_command_result(7);
    EXPECT_EQ(pc::dos_system("  COMMAND "), 7);
    const pc::ShellRequest& r = host.last_shell();
    EXPECT_EQ(r.command_line, "  COMMAND ");
    EXPECT_EQ(r.shell, pc::find_program("sh"));
    EXPECT_EQ(r.shell.front(), '/');
    EXPECT_TRUE(fs::equivalent(r.directory, dir / "c/treiber/word")) << r.directory;
    EXPECT_EQ(r.prompt, "[Shell verlassen mit EXIT]$_$p$g");
    EXPECT_EQ(host.commands(), std::vector<std::string>{"  COMMAND "});
}

TEST_F(DosShellRequestTest, WithoutPromptOrShellTheDefaultsAndADriveWithoutAFolderHasNone) {
    map('A', "no-diskette");
    map('C', "c");
    mkdir("c");
    config.start = "A:\\";
    start();
    ASSERT_TRUE(pc::dos_putenv("PROMPT="));
    ShellVariable shell(nullptr);
    EXPECT_EQ(pc::dos_system("command"), 0);
    const pc::ShellRequest& r = host.last_shell();
    EXPECT_EQ(r.shell, pc::find_program("/bin/sh"));
    EXPECT_EQ(r.directory, "");
    EXPECT_EQ(r.prompt, "$p$g");
}

TEST_F(DosShellRequestTest, AShellThatCannotRunLeavesTheRequestEmptyForTheHostToRefuse) {
    map('C', "c");
    mkdir("c");
    start();
    ShellVariable shell("/no/such/shell");
    pc::dos_system("command");
    const pc::ShellRequest& r = host.last_shell();
    EXPECT_EQ(r.command_line, "command");
    EXPECT_EQ(r.shell, "");
    EXPECT_EQ(r.directory, "");
    EXPECT_EQ(r.prompt, "");
}

}  // namespace
