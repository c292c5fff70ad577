#include "tavrod/tools/command_line.h"

#include <csignal>

#include "tavrod/config/config.h"
#include "tavrod/console/log.h"
#include "tavrod/console/program_tail.h"
#include "tavrod/console/status_screen.h"
#include "tavrod/dos/host_path.h"
#include "tavrod/tools/launcher.h"

std::string command_path(const std::string& path) {
  // Every command of every upload names the work directory: mapped once.
  static std::string work_prefix, work_host;
  if (path == g_config.WorkPrefix && path == work_prefix) {
    return work_host;
  }
  std::string host;
  if (!dos::to_host(path, &host) || host.empty()) {
    // A drive without a host directory: the program gets the name as written
    // and fails on it as on a missing file.
    host = path;
  }
  if (!host.empty() && host[0] == '-') {
    host = "./" + host;
  }
  if (path == g_config.WorkPrefix) {
    work_prefix = path;
    work_host = host;
  }
  return host;
}

int run_logged(const char* log_format, const std::string& command, bool full_screen) {
  log_printf(1, log_format, command.c_str());
  screen_printf(3, "CmdLine: %s", command.c_str());
  int code = run_program(command, full_screen);
  if (program_timed_out()) {
    log_printf(0, "! Program timed out after %d s: %s\n", g_config.ProgramTimeout,
               command.c_str());
    // What it wrote last says where it hung.
    log_program_tail();
    // An exit of its own in the grace after SIGTERM is no verdict (a clean
    // scan, an unpacked archive): the program ended as one stopped.
    if (code >= 0 && code < 128) {
      code = 128 + SIGTERM;
    }
  }
  return code;
}
