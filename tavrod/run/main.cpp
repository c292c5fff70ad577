#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tavrod/dos/break_signal.h"
#include "tavrod/dos/file.h"
#include "tavrod/run/entry.h"

namespace {

const char* const k_version = "v1.30";

}  // namespace

int main(int argc, char** argv) {
  atexit(shutdown_handler);
  dos::install_break_handler(on_break);
  printf("Tavrod %s, %s %s\n", k_version, __DATE__, __TIME__);
  printf("Upload processor for BBS file areas, for Linux\n\n");
  argc = parse_command_line(argc, argv);
  const char* config_path = argc > 1 ? argv[1] : "TAVROD.CFG";
  int err = 0;
  if (!dos::open_file(config_path, "rt", dos::k_share_deny_write, &err)) {
    printf("Unable to open configuration file {%s}: %s\n", config_path, strerror(err));
    puts("Usage: TAVROD [cfgfile] [/D]");
    exit(2);
  }
  shutdown_handler();
  return 0;
}
