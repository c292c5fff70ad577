/*
 * Checks the path edits against tables of text, and the size, date and removal helpers against
 * real files in a temporary directory. Buffers and sizes start with marker values, so a test can
 * tell a result that was written from one left alone.
 */
#include "tavrod/files/file_helpers.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tavrod/dos/file_ops.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::TempDir;
using testing_support::file_exists;
using testing_support::make_dirs;
using testing_support::write_file;

TEST(FileHelpers, ChangeExtension) {
  struct Case {
    const char* path;
    const char* ext;
    const char* want;
  };
  // The rows cover a missing extension, a dot only in the directory, leading dots in `ext`, and
  // extensions shorter or longer than three characters. FILE.ZIP with HA must give FILE.HA: the
  // old extension goes whole.
  const Case cases[] = {
      {"FILE.HA", "ZIP", "FILE.ZIP"},
      {"README", "ZIP", "README.ZIP"},
      {"C:\\UP.LOAD\\README", "ZIP", "C:\\UP.LOAD\\README.ZIP"},
      {"FILE.ZIP", "..ZIP", "FILE.ZIP"},
      {"FILE.ZIP", "HA", "FILE.HA"},
      {"c:/up/file.arj", "ZIP", "c:\\up\\file.ZIP"},
      {"FILE.LONGEXT", "ARJ", "FILE.ARJ"},
      {"X.", "ZIP", "X.ZIP"},
      {"FILE", "ABCDE", "FILE.ABC"},
  };
  for (const Case& c : cases) {
    std::string p = c.path;
    change_extension(p, c.ext);
    EXPECT_EQ(c.want, p) << c.path << " " << c.ext;
  }
}

TEST(FileHelpers, StripPath) {
  EXPECT_EQ("FILE.ZIP", strip_path("C:\\UPLOAD\\FILE.ZIP"));
  EXPECT_EQ("FILE.ZIP", strip_path("FILE.ZIP"));
  EXPECT_EQ("files.bbs", strip_path("/srv/bbs/files.bbs"));
}

TEST(FileHelpers, SizeAndDate) {
  TempDir t;
  write_file(t / "f", std::string(1234, 'x'));
  EXPECT_EQ(1234, file_size(t / "f"));
  EXPECT_EQ(0, file_size(t / "missing"));
  // The expected dates hold in UTC only: 946684800 is midnight on 1 January 2000, which any zone
  // west of it would show as 12-31-99. The setting stays for the rest of the process.
  setenv("TZ", "UTC", 1);
  tzset();
  struct Case {
    time_t when;
    const char* want;
  };
  const Case cases[] = {
      {807613620, "8-05-95"},    // 5 August 1995
      {1797897600, "12-22-26"},  // 22 December 2026: year modulo 100
      {946684800, "1-01-00"},    // 1 January 2000
  };
  for (const Case& c : cases) {
    dos::FileTime ft;
    ft.mtime.tv_sec = c.when;
    ASSERT_EQ(0, dos::set_file_time(t / "f", ft));
    char date[9] = "unset";
    // The month is not padded, so the length varies: 7 for 8-05-95, 8 for 12-22-26.
    EXPECT_EQ(static_cast<int>(strlen(c.want)), file_date_text(t / "f", date));
    EXPECT_STREQ(c.want, date);
    // The two from one look say the same.
    char both[9] = "unset";
    long long size = -1;
    EXPECT_TRUE(file_size_and_date(t / "f", &size, both));
    EXPECT_EQ(1234, size);
    EXPECT_STREQ(c.want, both);
  }
  char date[9] = "unset";
  EXPECT_EQ(0, file_date_text(t / "missing", date));
  EXPECT_STREQ("unset", date);
  long long size = -1;
  EXPECT_FALSE(file_size_and_date(t / "missing", &size, date));
  // Failure overwrites the -1 with 0, while the date buffer keeps its text.
  EXPECT_EQ(0, size);
  EXPECT_STREQ("unset", date);
}

TEST(FileHelpers, RemoveTreeOfAWorkDirectory) {
  TempDir t;
  make_dirs(t / "elsewhere");
  write_file(t / "elsewhere/keep", "x");
  make_dirs(t / "WORK/SUB/DEEP");
  write_file(t / "WORK/.dot", "x");
  write_file(t / "WORK/SUB/DEEP/RO.TXT", "x");
  chmod((t / "WORK/SUB/DEEP/RO.TXT").c_str(), 0444);
  make_dirs(t / "WORK/NOPERM");
  write_file(t / "WORK/NOPERM/F", "x");
  chmod((t / "WORK/NOPERM").c_str(), 0);
  ASSERT_EQ(0, symlink((t / "elsewhere").c_str(), (t / "WORK/LINK").c_str()));
  // The trailing backslash must still name the directory WORK itself.
  EXPECT_EQ(0, remove_tree(t / "WORK\\"));
  EXPECT_FALSE(file_exists(t / "WORK"));
  EXPECT_TRUE(file_exists(t / "elsewhere/keep"));
  // The directory is gone by now, and removing a missing one is a failure.
  EXPECT_EQ(-1, remove_tree(t / "WORK"));
}

}  // namespace
