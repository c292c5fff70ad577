// The file system calls of a run as strace saw them (-f -y): which file
// was flushed to disk, renamed, and held open and locked at that moment.
#pragma once

#include <string>
#include <vector>

namespace e2e {

struct Syscall {
  int pid = 0;
  std::string name;                // "fsync", "rename", "openat", "close", "flock"
  std::vector<std::string> paths;  // absolute: the fd's file, or from and to
  int fd = -1;                     // the descriptor opened, closed or locked
  std::string args;                // the call's arguments as strace printed them
};

/// True when strace can trace here (it may be missing, or ptrace refused).
bool strace_works();

/// Runs `argv` in `cwd` with `env` under strace and returns its successful
/// calls in order; `cwd` makes relative paths absolute.
std::vector<Syscall> trace_run(const std::vector<std::string>& argv, const std::string& cwd,
                               const std::vector<std::string>& env, int* status);

/// The last component of a path.
std::string base_name(const std::string& path);

}  // namespace e2e
