// The files that a GIF comment edit creates and replaces: the copy beside
// the GIF is always new and its own, a link is never followed, and the
// edited GIF keeps its mode, owner and group. Each runs as the test's own
// user and, under root, also as an ordinary one.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "kestrivo/gif_comments.h"
#include "kestrivo/testing/file_safety.h"
#include "kestrivo/testing/gif_builder.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::file_exists;
using testing_support::make_dirs;
using testing_support::read_file;
using testing_support::RunResult;
using testing_support::TempDir;
using testing_support::write_file;
namespace kt = kestrivo_testing;

const std::string k_head = kt::gif_header("89a", 32, 16, 0xF2);
const std::string k_gif = k_head + kt::comment("by the uploader") + kt::image(32, 16, 0, kt::pattern(900)) + "\x3B";
const std::string k_edited = k_head + kt::image(32, 16, 0, kt::pattern(900)) + "\x3B";

// One command on `gif` as `uid`: what it printed and its result.
RunResult edit_as(uid_t uid, const std::string& gif, const std::string& comment_file) {
  return kt::run_as(uid, [&] {
    return comment_file.empty() ? kestrivo::delete_gif_comments(gif)
                                : kestrivo::insert_gif_comment(gif, comment_file);
  });
}

// Whatever has the copy's name already, the edit is refused and nothing in
// the tree changes: not the GIF, not that thing, not what a link leads to.
TEST(EditFiles, WhatHasTheCopysNameIsLeftAlone) {
  for (uid_t uid : kt::test_users()) {
    for (const kt::Obstacle& o : kt::obstacles()) {
      for (const char* comment : {"", "c.txt"}) {
        TempDir t;
        make_dirs(t / "area");
        write_file(t / "area/a.gif", k_gif);
        write_file(t / "outside.txt", "sentinel");
        write_file(t / "c.txt", "stamp");
        o.make(t / "area/KESTRIVO.$$$", t / "outside.txt");
        kt::give_tree(t.path, uid);
        const std::string before = kt::tree_record(t.path);
        RunResult r = edit_as(uid, t / "area/a.gif", *comment ? t / comment : "");
        EXPECT_EQ(1, r.status) << o.what << " " << uid;
        EXPECT_EQ("Error: Unable to open temporary file.\n", r.out) << o.what << " " << uid;
        EXPECT_EQ(before, kt::tree_record(t.path)) << o.what << " " << uid;
      }
    }
  }
}

TEST(EditFiles, CopyThatAnotherEditHoldsOrAKilledOneLeftIsLeftAlone) {
  for (uid_t uid : kt::test_users()) {
    TempDir t;
    write_file(t / "a.gif", k_gif);
    write_file(t / "KESTRIVO.$$$", "another edit's copy");
    kt::give_tree(t.path, uid);
    const std::string before = kt::tree_record(t.path);
    int held = open((t / "KESTRIVO.$$$").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(0, flock(held, LOCK_EX));
    EXPECT_EQ(1, edit_as(uid, t / "a.gif", "").status);
    // Once nobody holds it, it may be what a killed edit left: still not
    // ours to remove.
    close(held);
    RunResult r = edit_as(uid, t / "a.gif", "");
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("Error: Unable to open temporary file.\n", r.out);
    EXPECT_EQ(before, kt::tree_record(t.path));
    // Nor when that file is the GIF itself.
    RunResult itself = edit_as(uid, t / "KESTRIVO.$$$", "");
    EXPECT_EQ(1, itself.status);
    EXPECT_EQ(before, kt::tree_record(t.path));
  }
}

// A GIF that is a link is a file that cannot be opened for an edit.
TEST(EditFiles, LinkedGifIsNotEdited) {
  for (uid_t uid : kt::test_users()) {
    TempDir t;
    make_dirs(t / "area");
    write_file(t / "real.gif", k_gif);
    ASSERT_EQ(0, symlink("../real.gif", (t / "area/link.gif").c_str()));
    ASSERT_EQ(0, symlink("link.gif", (t / "area/link2.gif").c_str()));
    write_file(t / "c.txt", "stamp");
    kt::give_tree(t.path, uid);
    const std::string before = kt::tree_record(t.path);
    for (const char* name : {"area/link.gif", "area/link2.gif"}) {
      for (const char* comment : {"", "c.txt"}) {
        RunResult r = edit_as(uid, t / name, *comment ? t / comment : "");
        EXPECT_EQ(1, r.status) << name;
        EXPECT_EQ("Error: Cannot open " + (t / name) + "\n", r.out);
        EXPECT_EQ(before, kt::tree_record(t.path)) << name;
      }
    }
  }
}

TEST(EditFiles, EditedGifKeepsModeOwnerAndGroup) {
  for (uid_t uid : kt::test_users()) {
    // Root may hand the GIF to anyone; the copy must then go to them too.
    const uid_t owner = uid == 0 ? 1234 : uid;
    const gid_t group = uid == 0 ? 5678 : getgid();
    for (unsigned mode : {0640u, 0604u, 02644u}) {
      TempDir t;
      make_dirs(t / "area");
      write_file(t / "area/a.gif", k_gif);
      kt::give_tree(t.path, uid);
      if (uid == 0) {
        ASSERT_EQ(0, chown((t / "area/a.gif").c_str(), owner, group));
      }
      ASSERT_EQ(0, chmod((t / "area/a.gif").c_str(), mode));
      RunResult r = edit_as(uid, t / "area/a.gif", "");
      EXPECT_EQ(0, r.status) << r.out;
      EXPECT_EQ(k_edited, read_file(t / "area/a.gif"));
      EXPECT_FALSE(file_exists(t / "area/KESTRIVO.$$$"));
      struct stat st;
      ASSERT_EQ(0, stat((t / "area/a.gif").c_str(), &st));
      EXPECT_EQ(mode, st.st_mode & 07777) << uid;
      EXPECT_EQ(owner, st.st_uid);
      if (uid == 0) {
        EXPECT_EQ(group, st.st_gid);
      }
    }
  }
}

}  // namespace
