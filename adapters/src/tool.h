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
  /// RLIMIT_FSIZE in bytes for the tool; 0 keeps ours. A lower limit of our
  /// caller's stays in force.
  uint64_t file_limit = 0;
  /// Called now and then while the tool runs; false ends its session.
  std::function<bool()> watch;
};

struct ToolEnd {
  int status = -1;       // exit status, 128 + signal when killed
  std::string out;       // what it printed, when captured
  bool stopped = false;  // ended by the watch or by a signal to us
};

ToolEnd run_tool(const ToolCall& call);

}  // namespace adapter
