// Debian's tools, found on TAVROD_TOOL_PATH and started without a shell, in
// a session of their own (no controlling terminal, so a password prompt on
// /dev/tty fails at once) and with standard input at end of file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "adapters/src/status.h"

namespace adapter {

/// The tool `name` in TAVROD_TOOL_PATH (default /usr/bin:/bin), never this
/// program itself (the adapter named "arj" must not start itself); 127 when
/// it is not there.
Status find_tool(const std::string& name, std::string* path);

struct ToolCall {
  std::vector<std::string> argv;  // argv[0]: the tool's path
  std::string cwd;                // empty: ours
  bool capture = false;           // standard output into ToolEnd::out
  /// With `capture`: takes each piece of standard output as it is read,
  /// instead of ToolEnd::out (which then stays empty, without a limit).
  std::function<void(const char*, size_t)> on_output;
  /// RLIMIT_FSIZE in bytes for the tool; 0 keeps ours. A lower limit of our
  /// caller's stays in force.
  uint64_t file_limit = 0;
  /// RLIMIT_DATA in bytes for the tool; 0 keeps ours. An archive built to
  /// make its reader loop must not take the machine's memory with it.
  uint64_t memory_limit = 0;
  /// Called now and then while the tool runs; false ends its session.
  std::function<bool()> watch;
};

struct ToolEnd {
  int status = -1;       // exit status, 128 + signal when killed
  std::string out;       // what it printed, when captured
  bool stopped = false;  // ended by the watch or by a signal to us
  /// The errno when the tool was never started (pipe, fork or exec failed).
  int start_error = 0;
};

/// Ok when the tool was started. Otherwise 71 when the machine lacked a
/// process slot, memory or a descriptor for it, 127 when the program cannot
/// be run: either way no verdict on what the tool was to read.
Status started(const ToolEnd& end);

/// What an archive reader may take: far more than any honest archive of a
/// BBS needs, far less than a looping reader would take.
const uint64_t k_reader_memory_limit = 1ULL << 30;

/// Runs the tool to its end. Captured output beyond k_capture_limit ends it
/// as failed: a listing that long comes only from a reader that loops.
const size_t k_capture_limit = 256u << 20;
ToolEnd run_tool(const ToolCall& call);

}  // namespace adapter
