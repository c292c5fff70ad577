// Starting a child program and waiting for it: the only code that forks.
//
// No shell is involved: the program (a host path, found already) gets its
// words as an argument vector. Standard input is /dev/null, so no prompt
// can stall an unattended run. The child has its own session, so a
// Ctrl-Break at the console reaches only us; the caller's signal handlers
// are installed without SA_RESTART, and every wait here goes on after a
// signal. The child runs on our memory until its exec (as with vfork),
// which tells us at once whether the exec failed.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace dos {

/// `program` is the host path to execute, `argv` the words (argv[0]
/// included); `env` holds "NAME=value" entries that replace or add to our
/// environment in the child. A child still running after `timeout_seconds`
/// (0: no limit) has its whole session ended: SIGTERM, then SIGKILL after
/// `grace_ms`.
struct ChildCommand {
  std::string program;
  std::vector<std::string> argv;
  std::vector<std::string> env;
  int timeout_seconds = 0;
  int grace_ms = 2000;
};

/// Where a child's output goes while it runs: `data` gets every piece in
/// order; `tick` is called at least every `tick_ms` while the child runs.
/// `rows` and `cols` are the size of the child's terminal.
struct ChildOutput {
  std::function<void(const char* data, size_t n)> data;
  std::function<void()> tick;
  int tick_ms = 40;
  int rows = 24;
  int cols = 80;
};

/// Exit code 0 to 255, or 128 + the signal that ended the child (as shells
/// report it), from a wait status.
int exit_code_of(int wait_status);

/// Runs the child with standard output and standard error on a new
/// pseudo-terminal (its controlling terminal, whose input is at end of
/// file too) and reads the output until the terminal is closed and the
/// child is reaped. A child that has ended while a grandchild keeps the
/// terminal open is done once what is there has been read. Returns the
/// exit code, or -1 when the program could not be started; `*timed_out`
/// (when given) tells whether the time limit ended it.
int run_child_on_pty(const ChildCommand& command, const ChildOutput& output,
                     bool* timed_out = nullptr);

/// Runs the child on our own standard output (the real terminal, also as
/// its standard error) and waits for it. The exit code, or -1.
int run_child_on_terminal(const ChildCommand& command, bool* timed_out = nullptr);

/// Why the last start that returned -1 failed (the exec's errno, or that
/// of the terminal or the process it needed); 0 after a start that worked.
int last_start_error();

/// Sleeps whole seconds, through any signal.
void sleep_seconds(int seconds);

}  // namespace dos
