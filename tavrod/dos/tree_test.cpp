/*
 * Builds real directory trees on disk, runs the removal and walking functions on them and checks
 * what is left or what was seen. Each test makes its own TempDir, so none depends on another's
 * files. The removal tests that plant symbolic links also keep a file at a link's target and check
 * that it is still there afterwards.
 */
#include "tavrod/dos/tree.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>

#include "tests/support/test_support.h"

namespace {

using testing_support::TempDir;
using testing_support::file_exists;
using testing_support::make_dirs;
using testing_support::write_file;

TEST(Tree, RemovesEverythingAndNeverFollowsLinks) {
  TempDir t;
  make_dirs(t / "outside/keep");
  write_file(t / "outside/keep/precious", "x");
  make_dirs(t / "work/sub/deeper");
  write_file(t / "work/.hidden", "x");
  write_file(t / "work/sub/deeper/ro", "x");
  // Unlinking needs write permission on the directory, not on the file, so this mode alone must
  // not stop the removal.
  testing_support::set_mode(t / "work/sub/deeper/ro", 0400);
  make_dirs(t / "work/.dotdir");
  write_file(t / "work/.dotdir/f", "x");
  make_dirs(t / "work/locked");
  write_file(t / "work/locked/f", "x");
  // With mode 0 an ordinary user can neither list nor enter the directory, so the mode must change
  // before its file can go. It is set last because the file had to be written first.
  testing_support::set_mode(t / "work/locked", 0);
  ASSERT_EQ(0, symlink((t / "outside").c_str(), (t / "work/link").c_str()));
  ASSERT_EQ(0, symlink("/", (t / "work/sub/root").c_str()));
  // A name that would mean something else if read as a DOS path.
  write_file(t / "outside/victim", "x");
  // With its backslashes read as separators this name is work/../outside/victim, the file written
  // just above.
  write_file(t / "work/..\\outside\\victim", "x");
  EXPECT_EQ(0, dos::remove_tree(t / "work"));
  EXPECT_FALSE(file_exists(t / "work"));
  EXPECT_TRUE(file_exists(t / "outside/keep/precious"));
  EXPECT_TRUE(file_exists(t / "outside/victim"));
}

TEST(Tree, DeleteDirFilesLeavesSubdirectories) {
  TempDir t;
  make_dirs(t / "w/sub");
  write_file(t / "w/a", "x");
  write_file(t / "w/.b", "x");
  EXPECT_EQ(0, dos::delete_dir_files(t / "w"));
  EXPECT_FALSE(file_exists(t / "w/a"));
  EXPECT_FALSE(file_exists(t / "w/.b"));
  EXPECT_TRUE(file_exists(t / "w/sub"));
}

TEST(Tree, RemoveUnheldLeavesWhatAProgramHolds) {
  TempDir t;
  make_dirs(t / "d/stale.dir/sub");
  write_file(t / "d/stale.dir/sub/f", "x");
  make_dirs(t / "d/held.dir");
  make_dirs(t / "outside");
  write_file(t / "outside/target", "x");
  for (const char* name : {"stale.tmp", "held.tmp", "other.txt"}) {
    write_file(t / ("d/" + std::string(name)), "x");
  }
  ASSERT_EQ(0, symlink((t / "outside/target").c_str(), (t / "d/link.tmp").c_str()));
  int file = open((t / "d/held.tmp").c_str(), O_RDONLY | O_CLOEXEC);
  int dir = open((t / "d/held.dir").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A flock belongs to the open file description, so it counts against any other open of the same
  // file, even one in this process.
  ASSERT_EQ(0, flock(file, LOCK_EX));
  ASSERT_EQ(0, flock(dir, LOCK_SH));
  ASSERT_EQ(0, symlink((t / "outside").c_str(), (t / "d/link.dir").c_str()));
  // Picks the links, two plain files and held.dir too, so those stay because of their type or
  // lock, not their name.
  auto picked = [](const std::string& name) { return name != "other.txt"; };
  EXPECT_EQ(1, dos::remove_unheld(t / "d", picked));
  EXPECT_FALSE(file_exists(t / "d/stale.dir"));
  EXPECT_TRUE(file_exists(t / "d/held.dir"));
  // Files are never taken for leftovers: another program may own them.
  EXPECT_TRUE(file_exists(t / "d/stale.tmp"));
  EXPECT_TRUE(file_exists(t / "d/held.tmp"));
  EXPECT_TRUE(file_exists(t / "d/other.txt"));
  // A link is never opened, so never taken for a leftover.
  EXPECT_TRUE(file_exists(t / "d/link.tmp"));
  EXPECT_TRUE(file_exists(t / "d/link.dir"));
  EXPECT_TRUE(file_exists(t / "outside/target"));
  close(file);
  close(dir);
  // Closing the descriptors dropped the locks, so the 1 is now held.dir; stale.dir went in the
  // first call.
  EXPECT_EQ(1, dos::remove_unheld(t / "d", picked));
  EXPECT_TRUE(file_exists(t / "d/stale.tmp"));
}

TEST(Tree, RemovesATreeOfAnyDepth) {
  // Deeper than any path the kernel takes in one piece (PATH_MAX), with a
  // file and an empty directory at every level.
  TempDir t;
  make_dirs(t / "outside");
  write_file(t / "outside/keep", "x");
  for (const char* top : {"work", "kept"}) {
    std::string rel = top;
    ASSERT_EQ(0, mkdir((t / rel).c_str(), 0755));
    int dfd = open((t / rel).c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(dfd, 0);
    // Each level adds 12 characters, a slash and an 11-character name, so 600 levels make 7200,
    // past Linux's PATH_MAX of 4096. Hence the calls relative to a descriptor.
    for (int level = 0; level < 600; ++level) {
      ASSERT_EQ(0, mkdirat(dfd, "empty", 0755));
      int f = openat(dfd, "f", O_WRONLY | O_CREAT, 0644);
      ASSERT_GE(f, 0);
      close(f);
      // At level 3 the directory is three below the top one, so four steps up reach the temporary
      // directory and the link leads to the real "outside".
      ASSERT_EQ(0, symlinkat("../../../../outside", dfd, "out"));
      ASSERT_EQ(0, mkdirat(dfd, "d0123456789", 0755));
      int sub = openat(dfd, "d0123456789", O_RDONLY | O_DIRECTORY);
      ASSERT_GE(sub, 0);
      // Closing the parent keeps at most two levels open at once, well clear of the descriptor
      // limit.
      close(dfd);
      dfd = sub;
    }
    close(dfd);
  }
  EXPECT_EQ(0, dos::remove_tree(t / "work"));
  EXPECT_FALSE(file_exists(t / "work"));
  EXPECT_EQ(0, dos::empty_tree(t / "kept"));
  EXPECT_TRUE(file_exists(t / "kept"));
  // rmdir takes only an empty directory, so its success shows that empty_tree left nothing behind.
  EXPECT_EQ(0, rmdir((t / "kept").c_str()));
  EXPECT_TRUE(file_exists(t / "outside/keep"));
}

TEST(Tree, NeverFollowsTheDirectoryItselfWhenItIsALink) {
  TempDir t;
  make_dirs(t / "target/sub");
  write_file(t / "target/sub/f", "x");
  ASSERT_EQ(0, symlink((t / "target").c_str(), (t / "work").c_str()));
  EXPECT_NE(0, dos::remove_tree(t / "work"));
  EXPECT_NE(0, dos::empty_tree(t / "work"));
  EXPECT_TRUE(file_exists(t / "target/sub/f"));
}

TEST(Tree, WalkShowsLinksAsLinks) {
  TempDir t;
  make_dirs(t / "w/d");
  write_file(t / "w/d/f", "x");
  ASSERT_EQ(0, symlink("/etc", (t / "w/l").c_str()));
  ASSERT_EQ(0, link((t / "w/d/f").c_str(), (t / "w/hard").c_str()));
  std::set<std::string> seen;
  EXPECT_TRUE(dos::walk_tree(t / "w", [&](const std::string& rel, const dos::DirEntry& e) {
    std::string kind = e.type == dos::FileType::Symlink ? "link" :
                       e.type == dos::FileType::Directory ? "dir" : "file";
    // Directories commonly have several links of their own, so the count is looked at for files
    // only.
    seen.insert(rel + ":" + kind + ":" + std::to_string(e.links > 1 && kind == "file"));
    return true;
  }));
  // A set, because the order of entries in a directory is not fixed. No name below "l" appears, so
  // /etc was not entered.
  EXPECT_EQ((std::set<std::string>{"d:dir:0", "d/f:file:1", "l:link:0", "hard:file:1"}), seen);
}

}  // namespace
