#include "tavrod/dos/host_path.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include "tavrod/dos/file_ops.h"
#include "tavrod/dos/tree.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::TempDir;
using testing_support::make_dirs;
using testing_support::write_file;

/// Sets TAVROD_DRIVES for one test and restores the mapping afterwards.
struct DriveEnv {
  explicit DriveEnv(const std::string& value) {
    setenv("TAVROD_DRIVES", value.c_str(), 1);
    dos::reset_host_mapping();
  }
  ~DriveEnv() {
    unsetenv("TAVROD_DRIVES");
    dos::reset_host_mapping();
  }
};

TEST(HostPath, DriveTable) {
  {
    DriveEnv env("");
    EXPECT_EQ("/", dos::drive_root('C'));
    EXPECT_EQ("/NO_SUCH_TAVROD/FILES.BBS", dos::host_path("C:\\NO_SUCH_TAVROD\\FILES.BBS"));
    std::string host;
    EXPECT_FALSE(dos::to_host("D:\\X", &host));
    EXPECT_EQ("", host);
  }
  TempDir t;
  make_dirs(t / "c/SRV");
  make_dirs(t / "d");
  DriveEnv env("C=" + t.path + "/c;d=" + t.path + "/d");
  EXPECT_EQ(t.path + "/c/SRV/BBS/FILES.BBS", dos::host_path("C:\\SRV\\BBS\\FILES.BBS"));
  // A lower-case letter (the remapped mark) is the same drive.
  EXPECT_EQ(t.path + "/c/SRV/X", dos::host_path("c:\\SRV\\X"));
  EXPECT_EQ(t.path + "/d/Y", dos::host_path("D:/Y"));
  // Paths without a drive letter are host paths and stay where they were.
  EXPECT_EQ("/srv/bbs/FILES.BBS", dos::host_path("\\srv\\bbs\\FILES.BBS"));
  EXPECT_EQ("rel/x", dos::host_path("rel\\x"));
  // ".." never leaves the drive's directory.
  EXPECT_EQ(t.path + "/c/etc/passwd", dos::host_path("C:\\SRV\\..\\..\\..\\etc\\passwd"));
  EXPECT_EQ(t.path + "/c", dos::host_path("C:\\"));
}

TEST(HostPath, ComponentsWithoutRegardToCase) {
  TempDir t;
  make_dirs(t / "bbs/Upload");
  write_file(t / "bbs/Upload/foo.zip", "x");
  write_file(t / "bbs/Upload/FOO.zip", "x");
  DriveEnv env("C=" + t.path);
  // The exact name wins; otherwise the first match in byte order.
  EXPECT_EQ(t.path + "/bbs/Upload/foo.zip", dos::host_path("C:\\bbs\\Upload\\foo.zip"));
  EXPECT_EQ(t.path + "/bbs/Upload/FOO.zip", dos::host_path("C:\\BBS\\UPLOAD\\FOO.ZIP"));
  // Missing components keep the case they are written in.
  EXPECT_EQ(t.path + "/bbs/Upload/NEW/New.Txt", dos::host_path("C:\\BBS\\UPLOAD\\NEW\\New.Txt"));
}

TEST(HostPath, IndexNoticesNewFilesWithoutRescanningForEachLookup) {
  TempDir t;
  make_dirs(t / "up");
  for (int i = 0; i < 200; ++i) {
    write_file(t / ("up/file" + std::to_string(i) + ".zip"), "x");
  }
  DriveEnv env("C=" + t.path);
  EXPECT_EQ(t.path + "/up/file1.zip", dos::host_path("C:\\UP\\FILE1.ZIP"));
  long scans = dos::index_scan_count();
  for (int i = 0; i < 200; ++i) {
    EXPECT_EQ(t.path + "/up/file" + std::to_string(i) + ".zip",
              dos::host_path("C:\\UP\\FILE" + std::to_string(i) + ".ZIP"));
  }
  EXPECT_EQ(scans, dos::index_scan_count());
  // Another process adds a file after the index was built.
  usleep(30000);  // past the file-system clock tick
  write_file(t / "up/late.zip", "x");
  EXPECT_EQ(t.path + "/up/late.zip", dos::host_path("C:\\UP\\LATE.ZIP"));
}

// An upload's mapping is kept while it is processed; what this process
// removes is mapped afresh, and so is a name that was not there to keep.
TEST(HostPath, AKeptMappingGoesWithTheFileOrDirectoryItNames) {
  TempDir t;
  make_dirs(t / "UP/SUB");
  write_file(t / "UP/U.ZIP", "x");
  write_file(t / "UP/SUB/F.TXT", "x");
  DriveEnv env("C=" + t.path);

  dos::keep_mapping("C:\\UP\\U.ZIP");
  EXPECT_EQ(t.path + "/UP/U.ZIP", dos::host_path("C:\\UP\\U.ZIP"));
  write_file(t / "UP/u.zip", "y");  // its twin in another case
  ASSERT_EQ(0, dos::remove_file("C:\\UP\\U.ZIP"));
  EXPECT_EQ(t.path + "/UP/u.zip", dos::host_path("C:\\UP\\U.ZIP"));

  dos::keep_mapping("C:\\UP\\SUB\\F.TXT");
  ASSERT_EQ(0, dos::remove_tree("C:\\UP\\SUB"));
  make_dirs(t / "UP/sub");
  write_file(t / "UP/sub/f.txt", "z");
  EXPECT_EQ(t.path + "/UP/sub/f.txt", dos::host_path("C:\\UP\\SUB\\F.TXT"));

  dos::keep_mapping("C:\\UP\\LATE.ZIP");
  usleep(30000);  // past the file-system clock tick
  write_file(t / "UP/late.zip", "x");
  EXPECT_EQ(t.path + "/UP/late.zip", dos::host_path("C:\\UP\\LATE.ZIP"));
  dos::forget_kept_mapping();
}

}  // namespace
