#include "tavrod/config/log_file_check.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "tavrod/config/config_test_runner.h"
#include "tests/support/test_support.h"

namespace {

using config_test::ConfigDir;
using config_test::k_header;
using testing_support::contains;
using testing_support::make_dirs;
using testing_support::read_file;
using testing_support::write_file;

/// A LOGFILE that names a file the run reads or rewrites, in any spelling
/// or through a second name, is refused while the configuration is read:
/// status 2 and the reason; a log of its own is taken.
TEST(LogFileCheck, RefusesEveryFileOfTheRunButItsOwn) {
  ConfigDir d;
  make_dirs(d.dir / "FILES");
  make_dirs(d.dir / "BAD");
  make_dirs(d.dir / "LOGS");
  write_file(d.dir / "FILES/FILES.BBS", "C:\\FILES\\OLD.ZIP OLD.ZIP old\r\n");
  write_file(d.dir / "COMMENT.TXT", "Checked by the BBS\r\n");
  ASSERT_EQ(0, link((d.dir / "FILES/FILES.BBS").c_str(), (d.dir / "LOGS/SECOND.LOG").c_str()));
  const std::string lines =
      "UPLOADAREA C:\\UP\\FILES.BBS\r\n"
      "MOVEAREA C:\\FILES\\FILES.BBS\r\n"
      "BADARCAREA C:\\BAD\\FILES.BBS\r\n"
      "PROCESSMODE MOVE\r\n"
      "WORKPATH C:\\WORK\r\n"
      "COMMENTFILE C:\\COMMENT.TXT\r\n"
      "ADD_GIF_COMMENT C:\\GIF.TXT\r\n";
  struct Case {
    const char* log;
    const char* why;  // "" when the log may be there
  };
  const Case cases[] = {
      {"C:\\UP\\FILES.BBS", "is the list of UploadArea"},
      {"c:\\files\\files.bbs", "is the list of MoveArea"},
      {"C:\\BAD\\..\\FILES\\.\\FILES.BBS", "is the list of MoveArea"},
      {"C:\\LOGS\\SECOND.LOG", "is the list of MoveArea"},
      {"C:\\BAD\\FILES.BBS", "is the list of BadArcArea"},
      {"C:\\TAVROD.CFG", "is the configuration file"},
      {"C:\\COMMENT.TXT", "is the ZIP comment file"},
      {"C:\\GIF.TXT", "is the GIF comment file"},
      {"C:\\LOGS\\TAVROD.LOG", ""},
      {"C:\\UP\\TAVROD.LOG", ""},
      {"C:\\FILES\\FILES.LOG", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.log);
    config_test::ConfigRun r = d.read(lines + "LOGFILE " + c.log + "\r\n");
    if (c.why[0] == '\0') {
      EXPECT_EQ(0, r.status) << r.out;
      EXPECT_EQ(k_header, r.out);
    } else {
      EXPECT_EQ(2, r.status) << r.out;
      EXPECT_TRUE(contains(r.out, "[xxx] Error: LogFile {")) << r.out;
      EXPECT_TRUE(contains(r.out, std::string(") ") + c.why + ": every run appends its log to it"))
          << r.out;
    }
  }
  EXPECT_EQ("C:\\FILES\\OLD.ZIP OLD.ZIP old\r\n", read_file(d.dir / "FILES/FILES.BBS"));
}

}  // namespace
