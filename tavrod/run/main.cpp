/*
 * Takes a run from its start to its exit status: it registers the exit handlers, takes the
 * switches, reads the configuration, opens the log and hands the upload and move areas to
 * process_uploads. The version and check switches return before the drive table is tested or the
 * configuration read here. A bad drive table or a failed read_config ends the run with
 * k_exit_config before the log is opened. A log that cannot be opened is reported, but the run
 * goes on.
 */
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tavrod/config/config.h"
#include "tavrod/config/read_config.h"
#include "tavrod/console/log.h"
#include "tavrod/console/run_stats.h"
#include "tavrod/console/status_screen.h"
#include "tavrod/dos/break_signal.h"
#include "tavrod/dos/exit_output.h"
#include "tavrod/dos/host_path.h"
#include "tavrod/run/check.h"
#include "tavrod/run/entry.h"
#include "tavrod/run/exit_status.h"
#include "tavrod/run/process_uploads.h"
#include "tavrod/run/run_options.h"
#include "tavrod/run/run_summary.h"

namespace {

const char* const k_version = "v1.30";

/// A drive table that cannot be read would put the areas somewhere the
/// sysop never said: the run stops before anything is read or made.
void check_drive_table() {
  std::string problem = dos::drive_table_problem();
  if (!problem.empty()) {
    config_error_line(problem + "\n");
    puts(k_usage_text);
    exit(k_exit_config);
  }
}

}  // namespace

int main(int argc, char** argv) {
  dos::keep_standard_descriptors();
  scan_run_options(argc, argv);
  // Registered first, so it runs last: after the shut-down, the summary.
  dos::at_exit_with_status(finish_run_output);
  atexit(shutdown_handler);
  dos::install_break_handler(on_break);
  dos::ignore_write_signals();
  if (g_run_options.version) {
    printf("Tavrod %s\n", k_version);
    return k_exit_ok;
  }
  if (g_run_options.quiet) {
    dos::hold_output();
  }
  printf("Tavrod %s, %s %s\n", k_version, __DATE__, __TIME__);
  printf("Upload processor for BBS file areas, for Linux\n\n");
  argc = parse_command_line(argc, argv);
  // The switches are out of argv by now, so argv[1] is the first file name left: "TAVROD /D
  // my.cfg" comes in with argc 3 and goes on with 2.
  const char* config_path = argc > 1 ? argv[1] : "TAVROD.CFG";
  if (g_run_options.check) {
    return run_check(config_path);
  }
  check_drive_table();
  if (!read_config(config_path)) {
    report_config_unopened(config_path);
    exit(k_exit_config);
  }
  if (g_config.DebugMode) {
    printf("Debug mode on\n");
  }
  fflush(stdout);
  log_open(g_config.LogFile, g_config.LogLevel);
  run_summary_arm();
  draw_status_screen();
  if (log_open_error() != 0) {
    // Nothing of this run would be kept: said where a cron job looks.
    int err = log_open_error();
    log_printf(0, "! Unable to open the log {%s}: %s: this run keeps no log\n",
               g_config.LogFile.c_str(),
               err == ELOOP    ? "it is a symbolic link, and Tavrod writes through none"
               : err == EINVAL ? "it is no regular file (a FIFO, a socket or a device)"
                               : strerror(err));
  }
  int result = process_uploads(g_config.UploadArea, g_config.MoveArea);
  screen_printf(3, g_run_stats.files_processed == 0 ? "Exiting, nothing to do."
                                                    : "Exiting, processing complete.");
  // atexit calls this again after the return; the first call clears each temporary list path it
  // has dealt with, so the second removes nothing.
  shutdown_handler();
  return exit_status_of(result);
}
