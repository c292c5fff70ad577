/*
 * Runs the path operations on real files in a temporary directory, checking both their errno
 * results and what is on disk afterwards; joining paths is checked on text alone.
 */
#include "tavrod/dos/file_ops.h"

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace {

using testing_support::TempDir;
using testing_support::write_file;

TEST(FileOps, DatesComeFromMtimeAndGoBack) {
  TempDir t;
  write_file(t / "f", "x");
  dos::FileTime set;
  set.mtime.tv_sec = 807613620;  // 5 August 1995, 09:07 UTC
  set.mtime.tv_nsec = 123456789;
  ASSERT_EQ(0, dos::set_file_time(t / "f", set));
  dos::FileTime got;
  ASSERT_EQ(0, dos::get_file_time(t / "f", &got));
  EXPECT_EQ(set.mtime.tv_sec, got.mtime.tv_sec);
  EXPECT_EQ(set.mtime.tv_nsec, got.mtime.tv_nsec);
  // The date is in local time, so just year and month are compared: no time zone can move 5 August
  // out of the month.
  dos::DosDate d = dos::dos_date(got);
  EXPECT_EQ(1995, d.year);
  EXPECT_EQ(8, d.month);
  EXPECT_EQ(ENOENT, dos::get_file_time(t / "missing", &got));
}

TEST(FileOps, DirectoriesAndRenames) {
  TempDir t;
  EXPECT_EQ(0, dos::make_dir(t / "w"));
  EXPECT_EQ(EEXIST, dos::make_dir(t / "w"));
  EXPECT_EQ(ENOENT, dos::make_dir(t / "no/such"));
  write_file(t / "w/a", "1");
  EXPECT_EQ(0, dos::rename_file(t / "w/a", t / "w/b"));
  EXPECT_TRUE(dos::is_regular_file(t / "w/b"));
  // "w/new" does not exist; its directory is what gets compared. The file is removed before "w",
  // since rmdir refuses a directory that still holds something.
  EXPECT_TRUE(dos::same_file_system(t / "w/b", t / "w/new"));
  EXPECT_EQ(0, dos::remove_file(t / "w/b"));
  EXPECT_EQ(dos::FileType::Missing, dos::file_type(t / "w/b"));
  EXPECT_EQ(0, dos::remove_dir(t / "w"));
}

TEST(FileOps, PathJoinKeepsTheSeparatorStyle) {
  EXPECT_EQ("C:\\WORK\\X", dos::path_join("C:\\WORK", "X"));
  EXPECT_EQ("C:\\WORK\\X", dos::path_join("C:\\WORK\\", "X"));
  EXPECT_EQ("C:X", dos::path_join("C:", "X"));
  EXPECT_EQ("/tmp/w/X", dos::path_join("/tmp/w", "X"));
  EXPECT_EQ("X", dos::path_join("", "X"));
}

}  // namespace
