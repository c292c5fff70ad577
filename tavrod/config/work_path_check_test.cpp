#include "tavrod/config/work_path_check.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "tavrod/config/config_test_runner.h"
#include "tests/support/test_support.h"

namespace {

using config_test::ConfigDir;
using config_test::k_header;
using testing_support::contains;
using testing_support::make_dirs;

/// Every WORKPATH that would make Tavrod empty and remove what it must keep
/// is refused while the configuration is read: status 2, the reason with
/// the host directory, the usage line, and nothing made or removed.
TEST(WorkPathCheck, RefusesEveryPlaceThatHoldsWhatTavrodKeeps) {
  ConfigDir d;
  make_dirs(d.dir / "UP/INNER");
  make_dirs(d.dir / "FILES");
  make_dirs(d.dir / "LOGS");
  make_dirs(d.dir / "work");
  testing_support::write_file(d.dir / "work/someone-elses", "precious");
  const std::string lines =
      "UPLOADAREA C:\\UP\\FILES.BBS\r\n"
      "MOVEAREA C:\\FILES\\FILES.BBS\r\n"
      "PROCESSMODE MOVE\r\n"
      "LOGFILE C:\\LOGS\\TAVROD.LOG\r\n";
  struct Case {
    const char* work;
    const char* why;  // "" when the place is allowed
  };
  const Case cases[] = {
      {"C:\\", "is or holds the root of drive C"},
      {"C:", "is or holds the root of drive C"},
      {"C:\\UP\\..", "is or holds the root of drive C"},
      {"C:\\UP", "is, holds or lies in the directory of UploadArea"},
      {"c:\\up\\", "is, holds or lies in the directory of UploadArea"},
      {"C:\\UP\\INNER", "is, holds or lies in the directory of UploadArea"},
      {"C:\\UP\\WORK", "is, holds or lies in the directory of UploadArea"},
      {"C:\\FILES", "is, holds or lies in the directory of MoveArea"},
      {"C:\\LOGS", "is or holds the directory of the log"},
      // Allowed: a place of its own, also one that exists (whatever it
      // holds is looked at only when a run starts).
      {"C:\\WORK", ""},
      {"C:\\WORK\\DEEPER", ""},
      {"C:\\LOGS\\WORK", ""},
  };
  for (const Case& c : cases) {
    std::string before = testing_support::read_file(d.dir / "work/someone-elses");
    config_test::ConfigRun r = d.read(lines + "WORKPATH " + c.work + "\r\n");
    if (c.why[0] == '\0') {
      EXPECT_EQ(0, r.status) << c.work << "\n" << r.out;
      EXPECT_EQ(k_header, r.out) << c.work;
    } else {
      EXPECT_EQ(2, r.status) << c.work << "\n" << r.out;
      EXPECT_TRUE(contains(r.out, c.why)) << c.work << "\n" << r.out;
      EXPECT_TRUE(contains(r.out, "[xxx] Error: WorkPath {")) << r.out;
      EXPECT_TRUE(contains(r.out, "Usage: TAVROD [cfgfile] [/D]")) << r.out;
    }
    EXPECT_EQ("precious", before);
  }
  EXPECT_TRUE(testing_support::file_exists(d.dir / "work/someone-elses"));
}

TEST(WorkPathCheck, RefusesTheCurrentDirectoryAndTheConfigurationsOwn) {
  ConfigDir d;
  make_dirs(d.dir / "ETC");
  make_dirs(d.dir / "RUN/HERE");
  testing_support::write_file(d.dir / "ETC/TAVROD.CFG",
                              std::string(config_test::k_base_lines) + "WORKPATH C:\\ETC\r\n");
  config_test::ConfigRun r = config_test::read_in_child(d.dir / "ETC/TAVROD.CFG", d.drives());
  EXPECT_EQ(2, r.status);
  EXPECT_TRUE(contains(r.out, "is or holds the directory of the configuration file")) << r.out;

  // The run's current directory, and a directory above it.
  for (const char* work : {"C:\\RUN\\HERE", "C:\\RUN"}) {
    testing_support::write_file(d.dir / "ETC/TAVROD.CFG", std::string(config_test::k_base_lines) +
                                                              "WORKPATH " + work + "\r\n");
    testing_support::RunResult run = testing_support::run_in_child([&] {
      if (chdir((d.dir / "RUN/HERE").c_str()) != 0) {
        _exit(99);
      }
      config_test::ConfigRun inner = config_test::read_in_child(d.dir / "ETC/TAVROD.CFG", d.drives());
      printf("%d %s", inner.status, inner.out.c_str());
    });
    EXPECT_TRUE(contains(run.out, "2 ")) << work << "\n" << run.out;
    EXPECT_TRUE(contains(run.out, "is or holds the current directory")) << work << "\n" << run.out;
  }
}

}  // namespace
