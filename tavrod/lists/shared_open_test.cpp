/*
 * Checks the open against a real lock, held with flock by a forked process. Each row of the table
 * sets the global configuration, starts a holder, times one open, then kills and reaps the holder.
 * Both tests end by restoring the default configuration, which they share.
 */
#include "tavrod/lists/shared_open.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "tavrod/config/config.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::TempDir;
using testing_support::write_file;

/// Holds an exclusive lock on `path` from a second process for `seconds`.
pid_t hold_lock(const std::string& path, double seconds) {
  int ready[2];
  if (pipe(ready) != 0) {
    return -1;
  }
  pid_t pid = fork();
  if (pid == 0) {
    int fd = open(path.c_str(), O_RDONLY);
    flock(fd, LOCK_EX);
    // The byte tells the parent that the lock is held; without it the open could run first and
    // succeed.
    if (write(ready[1], "x", 1) != 1) {
      _exit(1);
    }
    usleep(static_cast<useconds_t>(seconds * 1e6));
    _exit(0);
  }
  char c;
  if (read(ready[0], &c, 1) != 1) {
    return -1;
  }
  close(ready[0]);
  close(ready[1]);
  return pid;
}

double timed_open(const std::string& path, bool* opened) {
  auto start = std::chrono::steady_clock::now();
  *opened = open_shared(path, "rt", dos::k_share_deny_all) != nullptr;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct LockCase {
  const char* rule;
  bool wait;
  short seconds;
  double held;
  bool opened;
  double min_time;
  double max_time;
};

TEST(SharedOpen, LockRules) {
  // Tries come a second apart and the limit must be exceeded, so WAIT 1 gives up after about 2
  // seconds and WAIT 0 after about 1.
  const LockCase cases[] = {
      {"ABORT", false, 0, 3, false, 0, 0.5},
      {"WAIT 5, held 2s", true, 5, 2, true, 1.5, 3.5},
      {"WAIT 1, held 10s", true, 1, 10, false, 1.5, 3.2},
      {"WAIT 0, held 10s", true, 0, 10, false, 0.9, 2.2},
  };
  TempDir t;
  write_file(t / "FILES.BBS", "x\r\n");
  for (const LockCase& c : cases) {
    g_config = Config();
    g_config.LockWait = c.wait;
    g_config.LockWaitSeconds = c.seconds;
    pid_t holder = hold_lock(t / "FILES.BBS", c.held);
    bool opened = false;
    double took = timed_open(t / "FILES.BBS", &opened);
    EXPECT_EQ(c.opened, opened) << c.rule;
    EXPECT_GE(took, c.min_time) << c.rule;
    EXPECT_LE(took, c.max_time) << c.rule;
    // Ends a hold that outlasts the open, so that the lock is gone before the next case locks the
    // same file.
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
  }
  g_config = Config();
}

TEST(SharedOpen, LockOffAndMissingFiles) {
  TempDir t;
  write_file(t / "FILES.BBS", "x\r\n");
  g_config = Config();
  g_config.LockOff = true;
  pid_t holder = hold_lock(t / "FILES.BBS", 10);
  EXPECT_TRUE(open_shared(t / "FILES.BBS", "rt", dos::k_share_deny_all));
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  g_config = Config();
  g_config.LockWait = true;
  g_config.LockWaitSeconds = 30;
  bool opened = true;
  // A missing file is not a lock refusal, so the 30 seconds are not waited out.
  EXPECT_LT(timed_open(t / "MISSING.BBS", &opened), 0.5);
  EXPECT_FALSE(opened);
  g_config = Config();
}

}  // namespace
