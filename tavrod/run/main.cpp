#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tavrod/config/config.h"
#include "tavrod/config/read_config.h"
#include "tavrod/console/log.h"
#include "tavrod/console/run_stats.h"
#include "tavrod/console/status_screen.h"
#include "tavrod/dos/break_signal.h"
#include "tavrod/dos/file.h"
#include "tavrod/run/entry.h"
#include "tavrod/run/exit_status.h"
#include "tavrod/run/process_uploads.h"

namespace {

const char* const k_version = "v1.30";

/// The configuration file could not be opened: the run cannot go on.
[[noreturn]] void no_config_file(const char* path) {
  int err = 0;
  dos::open_file(path, "rtL", dos::k_share_deny_write, &err);
  printf("Unable to open configuration file {%s}: %s\n", path, strerror(err ? err : ENOENT));
  puts("Usage: TAVROD [cfgfile] [/D]");
  exit(k_exit_config);
}

}  // namespace

int main(int argc, char** argv) {
  atexit(shutdown_handler);
  dos::install_break_handler(on_break);
  dos::ignore_file_size_signal();
  printf("Tavrod %s, %s %s\n", k_version, __DATE__, __TIME__);
  printf("Upload processor for BBS file areas, for Linux\n\n");
  argc = parse_command_line(argc, argv);
  const char* config_path = argc > 1 ? argv[1] : "TAVROD.CFG";
  if (!read_config(config_path)) {
    no_config_file(config_path);
  }
  if (g_config.DebugMode) {
    printf("Debug mode on\n");
  }
  fflush(stdout);
  log_open(g_config.LogFile, g_config.LogLevel);
  draw_status_screen();
  int result = process_uploads(g_config.UploadArea, g_config.MoveArea);
  screen_printf(3, g_run_stats.files_processed == 0 ? "Exiting, nothing to do."
                                                    : "Exiting, processing complete.");
  shutdown_handler();
  return exit_status_of(result);
}
