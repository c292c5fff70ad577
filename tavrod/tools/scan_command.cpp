/*
 * Turns the configured scanner's exit code into 0, 1 or -1.
 */
#include "tavrod/tools/scan_command.h"

#include "tavrod/config/config.h"
#include "tavrod/tools/command_line.h"

int scan_exit_status = 0;

int scan_work_dir(const std::string& dir) {
  const char* switches = g_config.Scan2Plus ? " /SUB /NOMEM /NOBREAK /NOEMS"
                                            : " /SUB /NOMEM /NOBREAK /NOEXPIRE /NOPAUSE";
  std::string command = g_config.ScanUtil + " " + command_path(dir) + switches;
  int result = run_logged("# Scan CMD: %s \n", command);
  if (result == 0) {
    return 0;
  }
  // Code 13 gives 1 and leaves scan_exit_status alone; 12 would be stored there and give -1.
  if (result == 10 || result == 13) {
    return 1;
  }
  scan_exit_status = result;
  return -1;
}
