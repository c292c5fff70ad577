#include "tavrod/run/entry.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tavrod/config/config.h"
#include "tavrod/config/read_config.h"
#include "tavrod/console/log.h"
#include "tavrod/console/status_screen.h"
#include "tavrod/dos/break_signal.h"
#include "tavrod/dos/file.h"
#include "tavrod/dos/file_ops.h"
#include "tavrod/files/run_record.h"
#include "tavrod/lists/move_journal.h"
#include "tavrod/run/exit_status.h"
#include "tavrod/run/repack_journal.h"
#include "tavrod/run/run_options.h"
#include "tavrod/run/run_state.h"
#include "tavrod/run/work_dir.h"

std::atomic<bool> break_requested(false);
bool abort_requested = false;
std::string temp_list_path;
std::string sort_temp_path;

const char* const k_usage_text =
    "Usage: TAVROD [cfgfile] [/D]\n\n"
    "If you do not specify a configuration file, TAVROD.CFG will be used.  The /D\n"
    "parameter turns on debug mode.";

namespace {

/// "-" always starts a switch group; "/" does too, but on Linux it also
/// starts an absolute path, so an argument with a second "/" or a "." (a
/// file name: "/dialup.cfg") or that names an existing file is a file name.
bool is_switch_group(const char* arg) {
  if (arg[0] == '-') {
    return true;
  }
  if (arg[0] != '/') {
    return false;
  }
  return std::strchr(arg + 1, '/') == nullptr && std::strchr(arg, '.') == nullptr &&
         dos::file_type(arg) == dos::FileType::Missing;
}

/// Removes argv[i], moving the later arguments up.
void remove_argument(int i, int* argc, char** argv) {
  for (int j = i; j + 1 < *argc; ++j) {
    argv[j] = argv[j + 1];
  }
  --*argc;
  argv[*argc] = nullptr;
}

}  // namespace

int parse_command_line(int argc, char** argv) {
  int i = 1;
  while (i < argc) {
    char* arg = argv[i];
    if (std::strcmp(arg, "--") == 0) {
      remove_argument(i, &argc, argv);
      break;  // what follows are file names, even "-x" or "/d"
    }
    if (!is_switch_group(arg)) {
      ++i;
      continue;
    }
    remove_argument(i, &argc, argv);
    if (is_run_option(arg)) {
      take_run_option(arg);
      continue;
    }
    for (const char* c = arg; *c != '\0'; ++c) {
      if (*c == '?') {
        puts(k_usage_text);
        exit(k_exit_usage);
      }
      if (*c == 'D' || *c == 'd') {
        g_config.DebugMode = true;
      }
    }
  }
  return argc;
}

void report_config_unopened(const std::string& path) {
  int err = 0;
  dos::open_file(path, "rtL", dos::k_share_deny_write, &err);
  config_error_line("Unable to open configuration file {" + path + "}: " +
                    strerror(err ? err : ENOENT) + "\n");
  puts("Usage: TAVROD [cfgfile] [/D]");
}

void shutdown_handler() {
  work_dir_at_exit();
  // A run that ends without its rewritten list keeps the old forms it names.
  repack_journal_undo();
  move_journal_close();
  if (!temp_list_path.empty()) {
    dos::remove_file(temp_list_path);
    temp_list_path.clear();
  }
  if (!sort_temp_path.empty()) {
    dos::remove_file(sort_temp_path);
    sort_temp_path.clear();
  }
  run_record_close();
  log_close();
  restore_console();
  fflush(stdout);
}

void on_break(int) {
  dos::reset_break_signals();
  break_requested.store(true);
}
