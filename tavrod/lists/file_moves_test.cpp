/*
 * Runs move_file and move_upload on real files in temporary directories and judges them by
 * contents, inode numbers, dates and log text. The fixture resets the configuration and builds an
 * "up" and a "dest" directory with an empty entry; upload() then writes a file and fills the entry
 * to match, and has to run before move_upload. Tests that need a second file system skip
 * themselves when there is none. The failure tests check that the upload, the list and the entry's
 * path are all as before.
 */
#include "tavrod/lists/file_moves.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>

#include "tavrod/config/config.h"
#include "tavrod/config/remap.h"
#include "tavrod/console/log.h"
#include "tavrod/dos/file_ops.h"
#include "tavrod/dos/path_text.h"
#include "tavrod/lists/move_journal.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::TempDir;
using testing_support::file_exists;
using testing_support::make_dirs;
using testing_support::read_file;
using testing_support::set_mode;
using testing_support::write_file;

/// The log lines that `step` writes.
std::string logged(const std::function<void()>& step) {
  // The log gets a directory of its own, so it never stands among the files under test.
  TempDir t;
  log_open(t / "TAVROD.LOG", 0);
  step();
  log_close();
  std::string log = read_file(t / "TAVROD.LOG");
  const std::string head = "# LogLevel set to: Terse\r\n";
  // What the log writes on opening and closing is cut off, so a silent step gives an empty string.
  log.erase(0, log.find(head) + head.size());
  log.erase(log.rfind("# Finished\r\n"));
  return log;
}

long mtime(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_mtime) : -1;
}

// A rename keeps the inode number and a copy gets a new one, which is how the tests tell them
// apart. 0 stands for a missing file.
ino_t inode(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

void set_old_date(const std::string& path) {
  // A date far in the past shows at once when a copy got the current time instead. The even second
  // also fits DOS file times, which count in steps of two seconds.
  testing_support::run({"touch", "-d", "1999-12-31 23:59:58", path});
}

/// A directory on another file system, or "" (the cross cases then skip).
std::string other_file_system_dir(const TempDir& t, std::unique_ptr<TempDir>* holder) {
  if (access("/dev/shm", W_OK) != 0) {
    return "";
  }
  const char* saved = getenv("TMPDIR");
  // The value is copied because the setenv below may invalidate the pointer that getenv gave.
  std::string old = saved ? saved : "";
  setenv("TMPDIR", "/dev/shm", 1);
  *holder = std::make_unique<TempDir>();
  // A variable that was not set before is removed again, not left empty, so later temporary
  // directories go where they did.
  if (saved) {
    setenv("TMPDIR", old.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
  make_dirs(t / "probe");
  // A writable /dev/shm proves nothing by itself: it may be on the same file system, where a
  // rename would work and the copy would go untested.
  if (dos::same_file_system((*holder)->path, t / "probe/x")) {
    return "";
  }
  return (*holder)->path;
}

struct MoveFixture : testing::Test {
  void SetUp() override {
    // The configuration is global, so it is reset before and after each test; a StripPath set in
    // one would otherwise change the list lines of the next.
    g_config = Config();
    make_dirs(t / "up");
    make_dirs(t / "dest");
    entry = list_entry_new();
  }
  void TearDown() override {
    list_entry_clear(entry);
    list_entry_free(entry);
    g_config = Config();
    move_journal_close();  // as the run's end does
  }
  void upload(const std::string& path, const std::string& bytes = "upload bytes") {
    write_file(path, bytes);
    set_old_date(path);
    // The entry must agree with the file: the default 12 bytes and the old date come back in the
    // expected list lines as "12 12-31-99".
    entry->path = path;
    std::strcpy(entry->name, "FOO.ZIP");
    std::strcpy(entry->date, "12-31-99");
    entry->size = static_cast<long long>(bytes.size());
    entry->lines[0].text = "A file";
    entry->lines[0].kind = 1;
    entry->lines[1].text = "info";
    entry->line_count = 2;
  }
  TempDir t;
  ListEntry* entry = nullptr;
};

TEST_F(MoveFixture, MoveFileRenamesOnOneFileSystem) {
  write_file(t / "up/a", "new");
  write_file(t / "dest/a", "old");
  ino_t ino = inode(t / "up/a");
  EXPECT_EQ("", logged([&] { EXPECT_EQ(0, move_file(t / "dest/a", t / "up/a")); }));
  EXPECT_EQ("new", read_file(t / "dest/a"));
  // The same inode number shows that the file was renamed over the old one, not copied.
  EXPECT_EQ(ino, inode(t / "dest/a"));
  EXPECT_FALSE(file_exists(t / "up/a"));
  // Without a source both the rename and the copy fail, so the message names the copy step. The
  // log ends its lines with CR LF where the code gives a bare line feed.
  EXPECT_EQ("! _move(): copy/delete routine failed on fcopy()\r\n",
            logged([&] { EXPECT_EQ(-1, move_file(t / "dest/b", t / "up/missing")); }));
}

TEST_F(MoveFixture, MoveFileCopiesAcrossFileSystems) {
  std::unique_ptr<TempDir> other;
  std::string dir = other_file_system_dir(t, &other);
  if (dir.empty()) {
    GTEST_SKIP() << "no writable directory on a second file system (/dev/shm)";
  }
  // More than four blocks of 64 KB: 300000 bytes take four full reads and one of 37856, so the
  // copy loop has to go round and end on a short block.
  std::string big(300000, 'b');
  write_file(t / "up/a", big);
  set_old_date(t / "up/a");
  long stamp = mtime(t / "up/a");
  write_file(dir + "/a", "old");
  EXPECT_EQ(0, move_file(dir + "/a", t / "up/a"));
  EXPECT_EQ(big, read_file(dir + "/a"));
  EXPECT_EQ(stamp, mtime(dir + "/a"));
  EXPECT_FALSE(file_exists(t / "up/a"));
  // The temporary copy was renamed, so its name must be free again.
  EXPECT_FALSE(file_exists(dir + "/$TAVROD$.!3!"));
  // Long host paths are no DOS paths: no 63-character limit.
  std::string deep = dir + "/" + std::string(100, 'd');
  make_dirs(deep);
  write_file(t / "up/b", "b");
  EXPECT_EQ(0, move_file(deep + "/" + std::string(80, 'n'), t / "up/b"));
  EXPECT_EQ("b", read_file(deep + "/" + std::string(80, 'n')));
}

TEST_F(MoveFixture, RemovesWithoutDestination) {
  // An empty list name means deletion, so no list is written and the log names only the removed
  // file.
  upload(t / "up/FOO.ZIP");
  EXPECT_EQ("% Removing file: " + t / "up/FOO.ZIP" + "\r\n",
            logged([&] { EXPECT_EQ(0, move_upload("", entry)); }));
  EXPECT_FALSE(file_exists(t / "up/FOO.ZIP"));
}

TEST_F(MoveFixture, AppendsAtTheEnd) {
  upload(t / "up/FOO.ZIP");
  long stamp = mtime(t / "up/FOO.ZIP");
  write_file(t / "dest/FILES.BBS", "OLD.ZIP OLD.ZIP old\r\n");
  std::string log = logged([&] { EXPECT_EQ(0, move_upload(t / "dest/FILES.BBS", entry)); });
  EXPECT_EQ("% Moving file " + t / "up/FOO.ZIP" + " to " + t / "dest/FOO.ZIP" + "\r\n", log);
  EXPECT_FALSE(file_exists(t / "up/FOO.ZIP"));
  EXPECT_EQ(stamp, mtime(t / "dest/FOO.ZIP"));
  // The entry now points to the new place, and the list line below shows the same full path
  // because StripPath is off.
  EXPECT_EQ(t / "dest/FOO.ZIP", *entry->path);
  EXPECT_EQ("OLD.ZIP OLD.ZIP old\r\n" + t / "dest/FOO.ZIP" + " 12 12-31-99 FOO.ZIP A file\r\n!>info\r\n",
            read_file(t / "dest/FILES.BBS"));
}

TEST_F(MoveFixture, AppendStartsALineOfItsOwn) {
  // A list whose last line has no line end, or that ends in Ctrl-Z.
  g_config.StripPath = true;
  const std::string lists[] = {"OLD.ZIP OLD.ZIP old", "OLD.ZIP OLD.ZIP old\r\n\x1a"};
  for (const std::string& list : lists) {
    upload(t / "up/FOO.ZIP");
    // The first round left its upload here; since an upload never replaces a file, the second move
    // would be refused.
    unlink((t / "dest/FOO.ZIP").c_str());
    write_file(t / "dest/FILES.BBS", list);
    EXPECT_EQ(0, move_upload(t / "dest/FILES.BBS", entry));
    EXPECT_EQ("FOO.ZIP", *entry->path);
    // Both lists end the same way: the first gets the line end it lacked, the second loses its
    // Ctrl-Z, behind which a reader of DOS text would not see the new entry.
    EXPECT_EQ("OLD.ZIP OLD.ZIP old\r\nFOO.ZIP 12 12-31-99 FOO.ZIP A file\r\n!>info\r\n",
              read_file(t / "dest/FILES.BBS"));
    // The entry is used again by the next round's upload(), so its texts are released first.
    list_entry_clear(entry);
  }
}

TEST_F(MoveFixture, InsertsBelowTheHeader) {
  g_config.MoveAreaAtBegin = true;
  g_config.StripPath = true;
  upload(t / "up/FOO.ZIP");
  const std::string header =
      ";one\r\n;" + std::string(300, 'h') + "\r\n\r\n   ; indented\r\n \t\r\n;===\r\n"
      // Description lines above the first entry belong to none.
      "!    *** Files of the area ***\r\n  *!marked\r\n";
  // The new entry belongs right before OLD.ZIP, the first real entry: comments, blank lines and
  // stray description lines all count as header, and the description line of OLD.ZIP must stay
  // below it.
  write_file(t / "dest/FILES.BBS", header + "OLD.ZIP OLD.ZIP old\r\n!old line\r\n");
  ino_t old_list = inode(t / "dest/FILES.BBS");
  EXPECT_EQ(0, move_upload(t / "dest/FILES.BBS", entry));
  EXPECT_EQ(header + "FOO.ZIP 12 12-31-99 FOO.ZIP A file\r\n!>info\r\n" +
                "OLD.ZIP OLD.ZIP old\r\n!old line\r\n",
            read_file(t / "dest/FILES.BBS"));
  // A new inode number shows that the list was written as a new file and put in place of the old
  // one, not changed where it stood.
  EXPECT_NE(old_list, inode(t / "dest/FILES.BBS"));
  EXPECT_TRUE(file_exists(t / "dest/FOO.ZIP"));
  EXPECT_FALSE(file_exists(t / "dest/$TAVROD$.!2!"));
}

TEST_F(MoveFixture, CreatesAMissingListEitherWay) {
  for (bool at_head : {false, true}) {
    g_config.MoveAreaAtBegin = at_head;
    g_config.StripPath = true;
    upload(t / "up/FOO.ZIP");
    unlink((t / "dest/FOO.ZIP").c_str());
    // In the first round there is no list yet, so the result is not checked; in the second this
    // removes the one just made.
    dos::remove_file(t / "dest/FILES.BBS");
    EXPECT_EQ(0, move_upload(t / "dest/FILES.BBS", entry));
    EXPECT_EQ("FOO.ZIP 12 12-31-99 FOO.ZIP A file\r\n!>info\r\n", read_file(t / "dest/FILES.BBS"))
        << at_head;
    list_entry_clear(entry);
  }
}

TEST_F(MoveFixture, UploadAlreadyInPlaceIsNotTouched) {
  // DOS form, resolved without regard to case.
  std::string dos_dir = "C:" + dos::upper_case(t.path);
  for (char& c : dos_dir) {
    c = c == '/' ? '\\' : c;
  }
  upload(t / "dest/FOO.ZIP");
  // Replaces the host path set by upload(), so that the entry and the list both use the DOS form.
  entry->path = dos_dir + "\\DEST\\FOO.ZIP";
  ino_t ino = inode(t / "dest/FOO.ZIP");
  // Source and target are one file, so there is no move to log, and the taken name is not an
  // error; the entry is still added to the list.
  EXPECT_EQ("", logged([&] { EXPECT_EQ(0, move_upload(dos_dir + "\\DEST\\FILES.BBS", entry)); }));
  EXPECT_EQ(ino, inode(t / "dest/FOO.ZIP"));
  EXPECT_EQ(dos_dir + "\\DEST\\FOO.ZIP 12 12-31-99 FOO.ZIP A file\r\n!>info\r\n",
            read_file(t / "dest/FILES.BBS"));
}

TEST_F(MoveFixture, MovesAcrossFileSystems) {
  std::unique_ptr<TempDir> other;
  std::string dir = other_file_system_dir(t, &other);
  if (dir.empty()) {
    GTEST_SKIP() << "no writable directory on a second file system (/dev/shm)";
  }
  // 100000 bytes need a second block, so the copy is more than one read and write.
  upload(dir + "/FOO.ZIP", std::string(100000, 'z'));
  long stamp = mtime(dir + "/FOO.ZIP");
  EXPECT_EQ(0, move_upload(t / "dest/FILES.BBS", entry));
  EXPECT_FALSE(file_exists(dir + "/FOO.ZIP"));
  EXPECT_EQ(std::string(100000, 'z'), read_file(t / "dest/FOO.ZIP"));
  EXPECT_EQ(stamp, mtime(t / "dest/FOO.ZIP"));
  EXPECT_FALSE(file_exists(t / "dest/$TAVROD$.!3!"));
  EXPECT_NE(std::string::npos, read_file(t / "dest/FILES.BBS").find(t / "dest/FOO.ZIP"));
}

struct FailCase {
  const char* what;
  bool at_head;
  std::string list;  // below the test directory
  std::string log;   // with {up} and {dest} for the two locations
};

TEST_F(MoveFixture, FailedMovesLeaveEverythingInPlace) {
  // A path that goes on below a regular file cannot be opened, even by root, so these cases fail
  // the same way for every user.
  write_file(t / "file", "a regular file");
  make_dirs(t / "dest/FOO.ZIP");  // the name is taken by a directory
  const FailCase cases[] = {
      {"list below a regular file", false, "file/FILES.BBS",
       "! Unable to open {" + t / "file/FILES.BBS" + "} for appending. (Not a directory)\r\n"},
      {"list below a regular file, head", true, "file/FILES.BBS",
       "! Unable to open {" + t / "file/FILES.BBS" + "} for reading. (Not a directory)\r\n"},
      // Never moved over what is there, before the list is touched.
      {"target name taken", false, "dest/FILES.BBS",
       "! {{dest}} exists already: {up} is not moved there\r\n"},
      {"target name taken, head", true, "dest/FILES.BBS",
       "! {{dest}} exists already: {up} is not moved there\r\n"},
  };
  for (const FailCase& c : cases) {
    g_config.MoveAreaAtBegin = c.at_head;
    // Each case starts with a fresh upload and list, so damage done by one cannot hide in the
    // next.
    upload(t / "up/FOO.ZIP");
    write_file(t / "dest/FILES.BBS", "OLD.ZIP OLD.ZIP\r\n");
    std::string want = c.log;
    for (auto [key, value] : {std::pair<std::string, std::string>{"{up}", t / "up/FOO.ZIP"},
                              {"{dest}", t / "dest/FOO.ZIP"}}) {
      // Each mark is replaced wherever it stands. In "{{dest}}" only the inner "{dest}" goes, so
      // the path keeps one pair of braces as in the log, while "{up}" becomes the bare path. The
      // loop ends because the paths do not contain the marks.
      for (size_t at; (at = want.find(key)) != std::string::npos;) {
        want.replace(at, key.size(), value);
      }
    }
    EXPECT_EQ(want, logged([&] { EXPECT_EQ(-1, move_upload(t / c.list, entry)); })) << c.what;
    // The caller writes the entry back to the upload list, so its path must still name the old
    // place.
    EXPECT_EQ(t / "up/FOO.ZIP", *entry->path) << c.what;
    EXPECT_EQ("upload bytes", read_file(t / "up/FOO.ZIP")) << c.what;
    EXPECT_EQ("OLD.ZIP OLD.ZIP\r\n", read_file(t / "dest/FILES.BBS")) << c.what;
    EXPECT_FALSE(file_exists(t / "dest/$TAVROD$.!2!") || file_exists(t / "dest/$TAVROD$.!3!"))
        << c.what;
    list_entry_clear(entry);
  }
}

TEST_F(MoveFixture, ReadOnlyDestinationDirectory) {
  // Root is not bound by the mode bits, so the move would succeed and the test would prove
  // nothing.
  if (geteuid() == 0) {
    GTEST_SKIP() << "root may write into a read-only directory";
  }
  upload(t / "up/FOO.ZIP");
  write_file(t / "dest/FILES.BBS", "");
  // Without write permission no name can be added to the directory, though the list file itself
  // can still be written. The empty list checked below shows that no entry stayed in it.
  set_mode(t / "dest", 0555);
  EXPECT_EQ(-1, move_upload(t / "dest/FILES.BBS", entry));
  // Write permission is given back before the checks, so that the directory's contents can be
  // deleted at the end.
  set_mode(t / "dest", 0755);
  EXPECT_TRUE(file_exists(t / "up/FOO.ZIP"));
  EXPECT_EQ("", read_file(t / "dest/FILES.BBS"));
}

TEST_F(MoveFixture, LockedListStopsTheMove) {
  upload(t / "up/FOO.ZIP");
  write_file(t / "dest/FILES.BBS", "OLD.ZIP OLD.ZIP\r\n");
  int ready[2];
  ASSERT_EQ(0, pipe(ready));
  // The lock is held by another process, as it would be with a second program working on the list.
  pid_t holder = fork();
  if (holder == 0) {
    int fd = open((t / "dest/FILES.BBS").c_str(), O_RDONLY);
    flock(fd, LOCK_EX);
    // The byte is sent only after the lock is taken; the parent waits for it, so the move cannot
    // start too early.
    if (write(ready[1], "x", 1) != 1) {
      _exit(1);
    }
    // The child keeps the lock by staying alive; the kill below ends it, and the system then drops
    // the lock.
    pause();
    _exit(0);
  }
  char c;
  ASSERT_EQ(1, read(ready[0], &c, 1));
  EXPECT_EQ(-1, move_upload(t / "dest/FILES.BBS", entry));
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  close(ready[0]);
  close(ready[1]);
  EXPECT_TRUE(file_exists(t / "up/FOO.ZIP"));
  // The upload must not be left in the new directory either, since no list there names it.
  EXPECT_FALSE(file_exists(t / "dest/FOO.ZIP"));
}

}  // namespace
