// A test driver for the console: draws the status screen, writes the texts
// and runs the commands given on its command line, and leaves the screen
// as the program does at shut-down.
//
//   console_driver [--ready FILE] [--hold FILE] STEP ...
//
// Steps: "activity TEXT", "history TEXT", "status TEXT" (screen_printf
// areas 1, 2, 3; "\r", "\n", "\t", "\xHH" and "\\" are unescaped),
// "count" (a few counters, then show_statistics), "run COMMAND" and
// "runfull COMMAND" (run_program in the normal and the full-screen mode).
// After the steps FILE of --ready is created; with --hold the driver then
// waits (up to a minute) until the --hold FILE exists before it restores
// the console, drawing meanwhile so that a resize shows. The exit status
// is the last run's exit code (255 for -1).
#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "tavrod/config/archive_type.h"
#include "tavrod/console/console_output.h"
#include "tavrod/console/run_stats.h"
#include "tavrod/console/status_screen.h"
#include "tavrod/dos/break_signal.h"
#include "tavrod/dos/child_process.h"
#include "tavrod/tools/launcher.h"

namespace {

std::atomic<bool> g_break(false);

void on_break(int) {
  dos::reset_break_signals();
  g_break.store(true);
}

std::string unescape(const char* text) {
  std::string out;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p != '\\' || p[1] == '\0') {
      out.push_back(*p);
      continue;
    }
    ++p;
    switch (*p) {
      case 'r':
        out.push_back('\r');
        break;
      case 'n':
        out.push_back('\n');
        break;
      case 't':
        out.push_back('\t');
        break;
      case 'x':
        if (p[1] != '\0' && p[2] != '\0') {
          char hex[3] = {p[1], p[2], '\0'};
          out.push_back(static_cast<char>(std::strtol(hex, nullptr, 16)));
          p += 2;
        }
        break;
      default:
        out.push_back(*p);
        break;
    }
  }
  return out;
}

bool exists(const char* path) {
  struct stat st;
  return stat(path, &st) == 0;
}

void touch(const char* path) {
  if (FILE* f = fopen(path, "w")) {
    fclose(f);
  }
}

void count_some() {
  g_run_stats.files_processed = 3;
  g_run_stats.missing_files = 1;
  g_run_stats.kind_counts[k_kind_zip] = 2;
  g_run_stats.kind_counts[k_kind_gif] = 1;
  show_statistics();
}

}  // namespace

int main(int argc, char** argv) {
  dos::install_break_handler(on_break);
  const char* ready = nullptr;
  const char* hold = nullptr;
  int i = 1;
  for (; i + 1 < argc && argv[i][0] == '-' && argv[i][1] == '-'; i += 2) {
    if (std::strcmp(argv[i], "--ready") == 0) {
      ready = argv[i + 1];
    } else if (std::strcmp(argv[i], "--hold") == 0) {
      hold = argv[i + 1];
    }
  }
  draw_status_screen();
  int code = 0;
  for (; i < argc; ++i) {
    std::string step = argv[i];
    const char* arg = i + 1 < argc ? argv[i + 1] : "";
    if (step == "activity") {
      screen_printf(1, "%s", unescape(arg).c_str());
    } else if (step == "history") {
      screen_printf(2, "%s", unescape(arg).c_str());
    } else if (step == "status") {
      screen_printf(3, "%s", unescape(arg).c_str());
    } else if (step == "run" || step == "runfull") {
      code = run_program(arg, step == "runfull");
    } else if (step == "count") {
      count_some();
      continue;
    } else {
      fprintf(stderr, "console_driver: unknown step %s\n", step.c_str());
      restore_console();
      return 2;
    }
    ++i;
  }
  if (ready != nullptr) {
    touch(ready);
  }
  // While it holds, the driver draws as a busy run does, so that a resize
  // of the terminal is seen.
  for (int waited = 0; hold != nullptr && !exists(hold) && waited < 1200; ++waited) {
    struct timespec t = {0, 50 * 1000 * 1000};
    nanosleep(&t, nullptr);
    console_draw_now();
  }
  restore_console();
  return code & 0xFF;
}
