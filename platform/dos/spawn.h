// Starting a host process, the one way the emulated PC and its hosts do it: a child program on
// its pseudo-terminal, the DOS shell on the real terminal, the printer command. In every mode
// the process gets only the three descriptors it is given (all others close at exec), every
// signal at its default disposition and none blocked, and a failed exec is reported through a
// pipe, so that "not found" and "not executable" are told apart from a program that ran.
#pragma once

#include <sys/types.h>

#include <string>

namespace pc {

enum class SpawnMode : unsigned char {
    // A session of its own with the terminal (stdin) as its controlling terminal (setsid,
    // TIOCSCTTY): a child program on its pseudo-terminal.
    Pty,
    // A process group of its own made the foreground group of the terminal (tty), as a shell
    // runs a job: the DOS shell on the real terminal. The caller takes the terminal back.
    Foreground,
    // A process group of its own, off the terminal, never waited for here: the printer
    // command.
    Detached,
};

struct SpawnRequest {
    SpawnMode mode = SpawnMode::Detached;
    std::string path;             // the program, as it is executed
    char* const* argv = nullptr;  // NULL-terminated
    char* const* envp = nullptr;  // NULL-terminated; nullptr: the process's own environment
    std::string dir;              // the working directory; "" or gone: ours
    // Its standard input, output and error; -1 is /dev/null.
    int in = -1, out = -1, err = -1;
    int tty = -1;  // Foreground: the terminal whose foreground group it becomes
};

struct SpawnResult {
    pid_t pid = -1;      // the running process, or -1
    int exec_error = 0;  // why the exec failed (the process is reaped already), else 0
};

// Starts the process. pid -1 and exec_error 0: no process could be made (no pipe, no fork).
SpawnResult spawn(const SpawnRequest& request);

}  // namespace pc
