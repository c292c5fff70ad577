#include "tavrod/dos/file_owner.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/test_support.h"

namespace {

using testing_support::TempDir;
using testing_support::write_file;

struct stat stat_of(const std::string& path) {
  struct stat st = {};
  lstat(path.c_str(), &st);
  return st;
}

TEST(FileOwner, TheNewFileTakesTheOldOnesModeAndUnderRootItsOwner) {
  TempDir t;
  write_file(t / "old", "old");
  write_file(t / "new", "new");
  const unsigned uid = 4321, gid = 8765;
  if (geteuid() == 0) {
    ASSERT_EQ(0, chown((t / "old").c_str(), uid, gid));
  }
  ASSERT_EQ(0, chmod((t / "old").c_str(), 0640));
  ASSERT_EQ(0, chmod((t / "new").c_str(), 0606));

  dos::FileOwner owner;
  ASSERT_EQ(0, dos::get_file_owner(t / "old", &owner));
  EXPECT_EQ(0640u, owner.mode);
  std::unique_ptr<dos::File> file = dos::open_file(t / "new", "rb", dos::k_share_deny_none);
  ASSERT_TRUE(file);
  ASSERT_EQ(0, dos::set_file_owner(file.get(), owner));
  struct stat st = stat_of(t / "new");
  EXPECT_EQ(0640u, st.st_mode & 07777);
  if (geteuid() == 0) {
    EXPECT_EQ(uid, st.st_uid);
    EXPECT_EQ(gid, st.st_gid);
  } else {
    EXPECT_EQ(geteuid(), st.st_uid);
  }
}

TEST(FileOwner, OnlyPermissionBitsAreTakenAndALinkIsNotFollowed) {
  TempDir t;
  write_file(t / "old", "old");
  ASSERT_EQ(0, chmod((t / "old").c_str(), 06755));
  dos::FileOwner owner;
  ASSERT_EQ(0, dos::get_file_owner(t / "old", &owner));
  EXPECT_EQ(0755u, owner.mode);
  ASSERT_EQ(0, symlink("old", (t / "link").c_str()));
  ASSERT_EQ(0, dos::get_file_owner(t / "link", &owner));
  EXPECT_EQ(0777u, owner.mode);
  EXPECT_EQ(ENOENT, dos::get_file_owner(t / "missing", &owner));
}

}  // namespace
