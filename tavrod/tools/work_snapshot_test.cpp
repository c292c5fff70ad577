/*
 * Takes snapshots of small temporary trees and checks names, sizes and CRCs, then checks that
 * trees holding links or pipes, or missing altogether, are refused. Fixed indexes into the file
 * list work because a snapshot is sorted by name.
 */
#include "tavrod/tools/work_snapshot.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tavrod/tools/arc_crc.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::TempDir;
using testing_support::make_dirs;
using testing_support::write_file;

TEST(WorkSnapshot, TheCrcsAreTheFormatsOwn) {
  // The check values of CRC-32 and of CRC-16/ARC.
  TempDir t;
  write_file(t / "check", "123456789");
  WorkSnapshot snapshot;
  std::string err;
  ASSERT_TRUE(take_work_snapshot(t.path, true, &snapshot, &err)) << err;
  ASSERT_EQ(1u, snapshot.files.size());
  EXPECT_EQ(0xCBF43926u, snapshot.files[0].crc32);
  EXPECT_EQ(0xBB3D, snapshot.files[0].arc_crc16);
  // A CRC carried on from one piece to the next must equal that of the whole, as large files are
  // summed in chunks.
  EXPECT_EQ(0xBB3D, arc_crc16(arc_crc16(0, "1234", 4), "56789", 5));
}

TEST(WorkSnapshot, EveryFileBelowTheWorkDirectoryByItsArchiveName) {
  TempDir t;
  std::string w = t / "w";
  make_dirs(w + "/sub/deeper");
  make_dirs(w + "/empty");
  std::string big(200000, 'b');
  // 200000 bytes need more than one chunk of 65536, and this byte lies in the second.
  big[123456] = 'x';
  write_file(w + "/A.TXT", "a");
  write_file(w + "/sub/deeper/big", big);
  write_file(w + "/sub/-", "");
  write_file(w + "/sub/back\\slash", "s");
  WorkSnapshot snapshot;
  std::string err;
  ASSERT_TRUE(take_work_snapshot(w, false, &snapshot, &err)) << err;
  ASSERT_EQ(4u, snapshot.files.size());
  // Sorting is by byte value, so a capital A comes before s; the empty directory adds no entry.
  EXPECT_EQ("A.TXT", snapshot.files[0].name);
  EXPECT_EQ("sub/-", snapshot.files[1].name);
  EXPECT_EQ(0u, snapshot.files[1].size);
  EXPECT_EQ("sub/back\\slash", snapshot.files[2].name);
  EXPECT_EQ("sub/deeper/big", snapshot.files[3].name);
  EXPECT_EQ(big.size(), snapshot.files[3].size);
  WorkSnapshot again;
  write_file(w + "/sub/deeper/big", std::string(200000, 'b'));
  ASSERT_TRUE(take_work_snapshot(w, false, &again, &err)) << err;
  EXPECT_NE(snapshot.files[3].crc32, again.files[3].crc32);
  EXPECT_EQ(0, snapshot.files[3].arc_crc16);
}

TEST(WorkSnapshot, ATreeWithMoreThanFilesAndDirectoriesHasNone) {
  for (const char* what : {"link", "fifo", "dangling"}) {
    TempDir t;
    // Gives the link a good target, so that it is refused for being a link and not for being
    // broken.
    write_file(t / "keep", "k");
    std::string odd = t / "odd";
    if (std::string(what) == "fifo") {
      ASSERT_EQ(0, mkfifo(odd.c_str(), 0600));
    } else {
      ASSERT_EQ(0, symlink(std::string(what) == "link" ? "keep" : "nowhere", odd.c_str()));
    }
    WorkSnapshot snapshot;
    std::string err;
    EXPECT_FALSE(take_work_snapshot(t.path, false, &snapshot, &err)) << what;
    EXPECT_EQ("the work directory cannot be read whole, or holds more than files", err);
  }
  WorkSnapshot snapshot;
  std::string err;
  TempDir t;
  EXPECT_FALSE(take_work_snapshot(t / "missing", false, &snapshot, &err));
}

}  // namespace
