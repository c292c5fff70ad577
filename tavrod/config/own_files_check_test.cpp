#include "tavrod/config/own_files_check.h"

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
TEST(OwnFilesCheck, RefusesALogThatIsAnotherOfTheRunsFiles) {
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

/// An area's list may not be the configuration or a comment file, nor the
/// upload list when the run files uploads into it (a rejected upload could
/// never leave the list the run holds); other areas may share a list.
TEST(OwnFilesCheck, RefusesAListThatIsTheConfigurationOrACommentFile) {
  ConfigDir d;
  make_dirs(d.dir / "FILES");
  make_dirs(d.dir / "ETC");
  struct Case {
    const char* line;
    const char* why;  // "" when allowed
  };
  const Case cases[] = {
      {"MOVEAREA C:\\ETC\\TAVROD.CFG", "MoveArea {C:\\ETC\\TAVROD.CFG} ("},
      {"INFECTEDAREA C:\\etc\\tavrod.cfg", "is the configuration file: the run appends to it"},
      {"BADARCAREA C:\\ETC\\COMMENT.TXT", "is the ZIP comment file: the run appends to it"},
      {"UPLOADAREA C:\\ETC\\COMMENT.TXT", "is the ZIP comment file: the run rewrites it"},
      {"BADARCAREA C:\\FILES\\FILES.BBS", ""},
      {"INFECTEDAREA c:\\up\\files.bbs", "InfectedArea {C:\\UP\\FILES.BBS} ("},
      {"BADARCAREA C:\\UP\\FILES.BBS", "is the list of UploadArea: the run appends to it"},
      {"MOVEAREA C:\\UP\\FILES.BBS", "MoveArea {C:\\UP\\FILES.BBS} ("},
      {"MOVEAREA C:\\UP\\FILES.BBS\r\nPROCESSMODE INVISIBLE", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    write_file(d.dir / "ETC/TAVROD.CFG", std::string("UPLOADAREA C:\\UP\\FILES.BBS\r\n"
                                                      "MOVEAREA C:\\FILES\\FILES.BBS\r\n"
                                                      "PROCESSMODE MOVE\r\n"
                                                      "WORKPATH D:\\WORK\r\n"
                                                      "COMMENTFILE C:\\ETC\\COMMENT.TXT\r\n") +
                                              c.line + "\r\n");
    testing_support::TempDir other;
    config_test::ConfigRun r =
        config_test::read_in_child(d.dir / "ETC/TAVROD.CFG", d.drives() + ";D=" + other.path);
    if (c.why[0] == '\0') {
      EXPECT_EQ(0, r.status) << r.out;
      EXPECT_EQ(k_header, r.out);
    } else {
      EXPECT_EQ(2, r.status) << r.out;
      EXPECT_TRUE(contains(r.out, c.why)) << r.out;
    }
  }
}

/// An area named by its directory instead of its list could take no entry:
/// refused, with the list it probably means.
TEST(OwnFilesCheck, RefusesAnAreaNamedByItsDirectory) {
  ConfigDir d;
  make_dirs(d.dir / "FILES");
  struct Case {
    const char* line;
    const char* why;  // "" when allowed
  };
  const Case cases[] = {
      {"MOVEAREA C:\\FILES\\", "MoveArea {C:\\FILES\\} names a directory, not the file list in it "
                                  "(MoveArea C:\\FILES\\FILES.BBS, say)"},
      {"MOVEAREA C:\\FILES", "MoveArea {C:\\FILES} names a directory, not the file list in it "
                              "(MoveArea C:\\FILES\\FILES.BBS, say)"},
      {"BADARCAREA c:\\files", "BadArcArea {C:\\FILES} names a directory"},
      {"MOVEAREA C:\\FILES\\NEW.BBS", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    config_test::ConfigRun r = d.read(std::string("UPLOADAREA C:\\UP\\FILES.BBS\r\n"
                                                  "MOVEAREA C:\\FILES\\FILES.BBS\r\n"
                                                  "PROCESSMODE MOVE\r\n"
                                                  "WORKPATH C:\\WORK\r\n") +
                                      c.line + "\r\n");
    if (c.why[0] == '\0') {
      EXPECT_EQ(0, r.status) << r.out;
    } else {
      EXPECT_EQ(2, r.status) << r.out;
      EXPECT_TRUE(contains(r.out, std::string("[xxx] Error: ") + c.why)) << r.out;
    }
  }
}

}  // namespace
