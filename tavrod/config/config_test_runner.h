// Test helper: read_config ends the process on errors, so each reading
// runs in a forked child whose standard output the parent collects.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "tavrod/config/config.h"
#include "tavrod/config/read_config.h"
#include "tavrod/dos/host_path.h"
#include "tests/support/test_support.h"

namespace config_test {

const char* const k_header = "\xE2\x96\xA0 Reading Configuration\n";

struct ConfigRun {
  int status = -1;  // exit status, or 128 + signal
  std::string out;  // standard output of the reader, then the probe's text
};

/// Reads the file `path` with TAVROD_DRIVES set to `drives` in a fresh
/// child. When read_config returns, `probe` (if any) runs in the child and
/// its text follows the reader's output; "<not opened>" is printed when
/// read_config returned false.
inline ConfigRun read_in_child(const std::string& path, const std::string& drives,
                               const std::function<std::string()>& probe = {}) {
  testing_support::RunResult r = testing_support::run_in_child([&] {
    setenv("TAVROD_DRIVES", drives.c_str(), 1);
    dos::reset_host_mapping();
    g_config = Config();
    if (!read_config(path)) {
      printf("<not opened>");
    } else if (probe) {
      printf("%s", probe().c_str());
    }
  });
  ConfigRun result;
  result.status = r.status;
  result.out = r.out;
  return result;
}

/// A directory where drive C: is mapped, with the upload area's directory
/// made, and the four lines that make a complete configuration.
struct ConfigDir {
  ConfigDir() { testing_support::make_dirs(dir / "UP"); }
  std::string drives() const { return "C=" + dir.path; }

  ConfigRun read(const std::string& text, const std::function<std::string()>& probe = {}) {
    testing_support::write_file(dir / "TAVROD.CFG", text);
    return read_in_child(dir / "TAVROD.CFG", drives(), probe);
  }

  testing_support::TempDir dir;
};

const char* const k_base_lines =
    "UPLOADAREA C:\\UP\\FILES.BBS\r\n"
    "MOVEAREA C:\\MOVE\\FILES.BBS\r\n"
    "PROCESSMODE MOVE\r\n"
    "WORKPATH C:\\WORK\r\n";

}  // namespace config_test
