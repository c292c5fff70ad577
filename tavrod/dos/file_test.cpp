/*
 * Checks dos::File on real files: text mode with its CR LF and Ctrl-Z rules, positions, locks,
 * refused file kinds and binary writes. Reading tests start from known raw bytes and look at what
 * read_line returns; writing tests read the raw bytes back after close. The lock test needs a
 * second process, which reports through its exit status.
 */
#include "tavrod/dos/file.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include "tests/support/test_support.h"

namespace {

using testing_support::TempDir;
using testing_support::read_file;
using testing_support::write_file;

std::vector<std::string> lines_of(const std::string& path, dos::CtrlZ rule, size_t max = 254) {
  std::unique_ptr<dos::File> f = dos::open_file(path, "rt", dos::k_share_deny_write);
  EXPECT_TRUE(f != nullptr);
  f->set_ctrl_z(rule);
  std::vector<std::string> lines;
  std::string line;
  while (f->read_line(&line, max)) {
    lines.push_back(line);
  }
  return lines;
}

TEST(File, TextModeReading) {
  TempDir t;
  // The literal is cut after \x1a because the "a" of "after" would be read as one more hex digit.
  // The CR in "two\rx" must stay, since only a CR right before LF is dropped.
  write_file(t / "a.txt", "one\r\ntwo\rx\nthree\r\n\x1a" "after\r\n");
  using V = std::vector<std::string>;
  EXPECT_EQ((V{"one\n", "two\rx\n", "three\n"}), lines_of(t / "a.txt", dos::CtrlZ::EndsText));
  // In a list a Ctrl-Z inside the file is an ordinary character.
  EXPECT_EQ((V{"one\n", "two\rx\n", "three\n", "\x1a" "after\n"}),
            lines_of(t / "a.txt", dos::CtrlZ::LastByteOnly));
  write_file(t / "b.txt", "last\r\n\x1a");
  EXPECT_EQ((V{"last\n"}), lines_of(t / "b.txt", dos::CtrlZ::LastByteOnly));
  // The 254-character read splits a long line.
  write_file(t / "c.txt", std::string(300, 'x') + "\r\n");
  EXPECT_EQ((V{std::string(254, 'x'), std::string(46, 'x') + "\n"}),
            lines_of(t / "c.txt", dos::CtrlZ::EndsText));
}

TEST(File, CrLfAcrossTheBufferBoundary) {
  TempDir t;
  std::string text;
  std::vector<std::string> want;
  // Line lengths vary with i % 7 and the digits of i (i = 9 gives "aa9"), so over some 289,000
  // bytes the CR LF pairs fall at irregular offsets.
  for (int i = 0; i < 30000; ++i) {
    std::string line = std::string(static_cast<size_t>(i % 7), 'a') + std::to_string(i);
    text += line + "\r\n";
    want.push_back(line + "\n");
  }
  write_file(t / "big.txt", text);
  EXPECT_EQ(want, lines_of(t / "big.txt", dos::CtrlZ::EndsText));
}

TEST(File, TextModeWritingAndPositions) {
  TempDir t;
  {
    std::unique_ptr<dos::File> f = dos::open_file(t / "w.txt", "wt", dos::k_share_deny_all);
    ASSERT_TRUE(f);
    f->write_text("a\nbc\n");
    f->printf("%s %d\n", "n", 5);
    // Positions count bytes as they stand on disk, each LF as two: 3 + 4 + 5 = 12, even before
    // close.
    EXPECT_EQ(12, f->tell());
    EXPECT_TRUE(f->close());
  }
  EXPECT_EQ("a\r\nbc\r\nn 5\r\n", read_file(t / "w.txt"));
  std::unique_ptr<dos::File> f = dos::open_file(t / "w.txt", "rt", dos::k_share_deny_all);
  std::string line;
  ASSERT_TRUE(f->read_line(&line));
  off_t second = f->tell();
  EXPECT_EQ(3, second);
  f->read_line(&line);
  EXPECT_EQ("bc\n", line);
  // Going back must drop what was read ahead, or the next line would be "n 5".
  ASSERT_TRUE(f->seek(second));
  f->read_line(&line);
  EXPECT_EQ("bc\n", line);
}

TEST(File, WriteModeLocksBeforeItTruncates) {
  TempDir t;
  write_file(t / "list.bbs", "precious\r\n");
  int fd = open((t / "list.bbs").c_str(), O_RDONLY);
  // flock belongs to the open file description, so the child's own open_file calls conflict with
  // this lock even though it inherits fd.
  ASSERT_EQ(0, flock(fd, LOCK_EX));
  pid_t pid = fork();
  if (pid == 0) {
    // A second process: the lock is refused and the file is not emptied.
    int err = 0;
    bool opened = dos::open_file(t / "list.bbs", "wt", dos::k_share_deny_all, &err) != nullptr;
    bool shared = dos::open_file(t / "list.bbs", "rt", dos::k_share_deny_write, &err) != nullptr;
    bool none = dos::open_file(t / "list.bbs", "rt", dos::k_share_deny_none, &err) != nullptr;
    // _exit skips destructors and exit handlers, so the child does not run the parent test's
    // cleanup.
    _exit(!opened && !shared && none ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ("precious\r\n", read_file(t / "list.bbs"));
  // The child has ended, so this closes the last descriptor and frees the lock; the same "wt" open
  // then succeeds and empties the file.
  close(fd);
  int err = 0;
  EXPECT_TRUE(dos::open_file(t / "list.bbs", "wt", dos::k_share_deny_all, &err));
  EXPECT_EQ("", read_file(t / "list.bbs"));
}

TEST(File, OnlyRegularFilesOpen) {
  TempDir t;
  // A plain blocking open of a FIFO for reading would wait for a writer; here the call must return
  // with EINVAL.
  ASSERT_EQ(0, mkfifo((t / "fifo").c_str(), 0644));
  int err = 0;
  EXPECT_FALSE(dos::open_file(t / "fifo", "rb", dos::k_share_deny_write, &err));
  EXPECT_EQ(EINVAL, err);
  EXPECT_FALSE(dos::open_file(t.path, "rb", dos::k_share_deny_none, &err));
  EXPECT_EQ(EISDIR, err);
  EXPECT_FALSE(dos::open_file("/dev/null", "rb", dos::k_share_deny_none, &err));
  EXPECT_FALSE(dos::open_file(t / "missing", "rb", dos::k_share_deny_none, &err));
  EXPECT_EQ(ENOENT, err);
}

TEST(File, BinaryReadWriteAndTruncate) {
  TempDir t;
  write_file(t / "z.bin", std::string("0123456789\r\n", 12));
  std::unique_ptr<dos::File> f = dos::open_file(t / "z.bin", "r+b", dos::k_share_deny_none);
  ASSERT_TRUE(f);
  char buf[4];
  EXPECT_EQ(4u, f->read(buf, 4));
  ASSERT_TRUE(f->seek(8));
  f->write("AB\n", 3);
  // The write at 8 ends at 11, and the cut there drops the old twelfth byte; binary mode leaves
  // the LF as one byte.
  EXPECT_TRUE(f->truncate_here());
  EXPECT_TRUE(f->close());
  EXPECT_EQ("01234567AB\n", read_file(t / "z.bin"));
}

}  // namespace
