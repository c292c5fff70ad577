/*
 * Checks that the mode, owner and access ACL of one file can be put onto another. The two copying
 * tests read the old file by path into a FileOwner, apply it through an open handle on the new
 * file, and then ask the kernel what the new file has. The last test only reads, to fix which mode
 * bits are taken and what a link or a missing name gives.
 */
#include "tavrod/dos/file_owner.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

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
  // Giving a file to another user needs root; otherwise both files stay with the user running the
  // test.
  if (geteuid() == 0) {
    ASSERT_EQ(0, chown((t / "old").c_str(), uid, gid));
  }
  ASSERT_EQ(0, chmod((t / "old").c_str(), 0640));
  // Differs from 0640, so the mode checked later can only have come from set_file_owner.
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

// An access ACL that gives one more user the right to write (mode 0640
// with "user:65534:rw-" and mask rw-): the new file gets the same.
TEST(FileOwner, TheAccessAclIsTakenToo) {
  TempDir t;
  write_file(t / "old", "old");
  write_file(t / "new", "new");
  ASSERT_EQ(0, chmod((t / "old").c_str(), 0640));
  auto entry = [](uint16_t tag, uint16_t perm, uint32_t id) {
    std::string e(8, '\0');
    std::memcpy(&e[0], &tag, 2);
    std::memcpy(&e[2], &perm, 2);
    std::memcpy(&e[4], &id, 4);
    return e;
  };
  const uint32_t none = 0xffffffffu, version = 2;
  std::string acl(reinterpret_cast<const char*>(&version), 4);
  // Owner rw, user 65534 rw, group r, mask rw, others nothing; the kernel takes the entries only
  // in this order of tags.
  acl += entry(1, 6, none) + entry(2, 6, 65534) + entry(4, 4, none) + entry(0x10, 6, none) +
         entry(0x20, 0, none);
  if (setxattr((t / "old").c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0) {
    GTEST_SKIP() << "no ACLs here: " << strerror(errno);
  }
  // Taken after the ACL is set: the group bits of st_mode then show the mask, so 0640 has become
  // 0660.
  struct stat before = stat_of(t / "old");
  dos::FileOwner owner;
  ASSERT_EQ(0, dos::get_file_owner(t / "old", &owner));
  std::unique_ptr<dos::File> file = dos::open_file(t / "new", "rb", dos::k_share_deny_none);
  ASSERT_TRUE(file);
  ASSERT_EQ(0, dos::set_file_owner(file.get(), owner));
  char got[256];
  ssize_t n = getxattr((t / "new").c_str(), "system.posix_acl_access", got, sizeof got);
  ASSERT_GT(n, 0);
  EXPECT_EQ(acl, std::string(got, static_cast<size_t>(n)));
  EXPECT_EQ(before.st_mode & 07777, stat_of(t / "new").st_mode & 07777);
}

TEST(FileOwner, OnlyPermissionBitsAreTakenAndALinkIsNotFollowed) {
  TempDir t;
  write_file(t / "old", "old");
  ASSERT_EQ(0, chmod((t / "old").c_str(), 06755));
  dos::FileOwner owner;
  ASSERT_EQ(0, dos::get_file_owner(t / "old", &owner));
  // 06755 & 0777 is 0755: the set-user-ID and set-group-ID bits are left behind.
  EXPECT_EQ(0755u, owner.mode);
  ASSERT_EQ(0, symlink("old", (t / "link").c_str()));
  ASSERT_EQ(0, dos::get_file_owner(t / "link", &owner));
  // A link's own mode on Linux is 0777; following it would give the old file's 0755.
  EXPECT_EQ(0777u, owner.mode);
  EXPECT_EQ(ENOENT, dos::get_file_owner(t / "missing", &owner));
}

}  // namespace
