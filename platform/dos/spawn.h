// Starting a host process, the one way the emulated PC and its hosts do it: a child program on
// its pseudo-terminal, the DOS shell on the real terminal, the printer command, the decoder of
// self-extractors. In every mode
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
    // In our process group (stopped and continued with us), killed when the thread that
    // started it ends, ended and reaped by the caller: a helper of ours such as the decoder
    // of self-extractors, handed only what it works on.
    Helper,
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
// A child program (Pty) is tracked from its start until end_child_tree: this process is a
// child subreaper meanwhile, so that what the program leaves behind (a background job, a
// subshell that ignores SIGHUP, a session of its own) comes back here instead of to init.
SpawnResult spawn(const SpawnRequest& request);

// Ends the child program pid and everything it left: each process of its session or process
// group, and each child of ours in a session other than ours (where one that made a session
// of its own ends up once its parent has gone), gets SIGTERM, SIGKILL after a short grace,
// and is reaped; again until none is left, as each one killed hands its children to us. pid
// is reaped last, so that its number, the session's, stays taken meanwhile. Our own session
// (the printer command, the DOS shell) is never touched. At most about a second, also for
// processes that do not die.
void end_child_tree(pid_t pid);

// The same for every child program still tracked, in two halves for a signal handler and the
// way out, both async-signal-safe: the first sends SIGTERM to all that is there now, the
// second waits for them out of the grace that began then, sends SIGKILL to what is left and
// reaps what is ours.
void terminate_child_trees();
void finish_child_trees();

}  // namespace pc
