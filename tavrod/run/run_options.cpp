/*
 * Handles the double-dash switches and "-h" in two separate steps. scan_run_options walks the
 * arguments early and only sets flags in g_run_options, while take_run_option later accepts those
 * same words without effect or ends the process through usage(). The two share no state beyond the
 * spelling of the switches, so a new flag has to be added to both.
 */
#include "tavrod/run/run_options.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tavrod/run/entry.h"
#include "tavrod/run/exit_status.h"

RunOptions g_run_options;

namespace {

const char* const k_run_options_text =
    "\n"
    "Also:  --check [cfgfile]  check the set-up and the upload list; change nothing\n"
    "       --quiet            print nothing unless the run logged an error (\"!\")\n"
    "       --help, -h         show this text\n"
    "       --version          print the version";

[[noreturn]] void usage() {
  puts(k_usage_text);
  puts(k_run_options_text);
  exit(k_exit_usage);
}

}  // namespace

void scan_run_options(int argc, char** argv) {
  for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
    g_run_options.version = g_run_options.version || std::strcmp(argv[i], "--version") == 0;
    g_run_options.quiet = g_run_options.quiet || std::strcmp(argv[i], "--quiet") == 0;
    g_run_options.check = g_run_options.check || std::strcmp(argv[i], "--check") == 0;
  }
}

// A bare "--" gives false. The tests run left to right, so an empty string or a lone "-" stops at
// its terminator and nothing past it is read.
bool is_run_option(const char* arg) {
  return std::strcmp(arg, "-h") == 0 || (arg[0] == '-' && arg[1] == '-' && arg[2] != '\0');
}

void take_run_option(const char* arg) {
  if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
    usage();
  }
  if (std::strcmp(arg, "--version") == 0 || std::strcmp(arg, "--quiet") == 0 ||
      std::strcmp(arg, "--check") == 0) {
    return;  // noted before anything was printed
  }
  // Taken as a DOS switch group, "--dry-run" would turn on debug mode and run.
  printf("Unknown option {%s}\n", arg);
  usage();
}
