// kill -9 at random moments of runs over 50 uploads bound for every area,
// and in every other trial of the run after it as well: after each kill
// the lists are there and whole, every upload is in exactly
// one place (or deleted because its rejection had no area), nothing but the
// documented temporary files is left, and the next run completes and leaves
// nothing behind. TAVROD_CRASH_TRIALS sets the number of trials (default 100).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <random>

#include "tests/e2e/process_tree.h"
#include "tests/e2e/tree_digest.h"
#include "tests/e2e/trial_bbs.h"

namespace {

using e2e::TrialBbs;
using testing_support::now_seconds;

int trial_count() {
  const char* n = getenv("TAVROD_CRASH_TRIALS");
  return n != nullptr && atoi(n) > 0 ? atoi(n) : 100;
}

/// How long a whole run of the trial BBS takes on this machine (the
/// quickest of three), so that the kills spread over the whole run however
/// loaded the machine is.
double run_seconds() {
  double quickest = 0;
  for (int i = 0; i < 3; ++i) {
    TrialBbs bbs(e2e::trial_variant(i));
    double begin = now_seconds();
    int status = bbs.run().status;
    EXPECT_EQ(0, status);
    EXPECT_TRUE(bbs.problems(true).empty());
    double took = now_seconds() - begin;
    quickest = i == 0 ? took : std::min(quickest, took);
  }
  return quickest;
}

/// Waits up to `seconds` for the run to end on its own, leaving it to be
/// reaped; gives how long it took, or a negative number while it runs.
double ended_within(int pid, double begin, double seconds) {
  for (;;) {
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        info.si_pid == pid) {
      return now_seconds() - begin;
    }
    double left = begin + seconds - now_seconds();
    if (left <= 0) {
      return -1;
    }
    usleep(static_cast<useconds_t>(std::min(left, 0.002) * 1e6));
  }
}

TEST(Crash, KillAtRandomMomentsLosesNothing) {
  e2e::adopt_orphans();
  // The machine's pace changes while other suites run beside this one: a
  // run that ends before its kill shortens the span for the trials after it.
  double span = run_seconds();
  std::mt19937 random(20261222);
  std::uniform_real_distribution<double> moment(0.0, 1.0);
  int killed = 0;
  const int trials = trial_count();
  for (int trial = 0; trial < trials; ++trial) {
    e2e::TrialVariant variant = e2e::trial_variant(trial);
    TrialBbs bbs(variant);
    double delay = moment(random) * span;
    std::string name = "trial " + std::to_string(trial) + " (" + e2e::describe(variant) +
                       ", kill after " + std::to_string(static_cast<int>(delay * 1000)) + " ms)";
    double begin = now_seconds();
    int pid = bbs.start();
    double took = ended_within(pid, begin, delay);
    if (took >= 0) {
      span = std::min(span, took);
    }
    kill(pid, SIGKILL);
    int status = bbs.bbs.finish(pid);
    killed += status == 128 + SIGKILL ? 1 : 0;
    ASSERT_TRUE(e2e::wait_for_descendants(30)) << name;
    EXPECT_TRUE(status == 0 || status == 128 + SIGKILL) << name << " status " << status;
    std::vector<std::string> after_kill = bbs.problems(false);
    EXPECT_TRUE(after_kill.empty()) << name << e2e::joined_changes(after_kill);
    if (trial % 2 == 1) {
      // The run after it is killed too, while it sets right what the
      // first one left, or soon after.
      double second = moment(random) * span / 2;
      int again = bbs.start();
      ended_within(again, now_seconds(), second);
      kill(again, SIGKILL);
      bbs.bbs.finish(again);
      ASSERT_TRUE(e2e::wait_for_descendants(30)) << name << " (killed again)";
      std::vector<std::string> after_second = bbs.problems(false);
      EXPECT_TRUE(after_second.empty())
          << name << ", killed again after " << static_cast<int>(second * 1000) << " ms"
          << e2e::joined_changes(after_second);
    }

    testing_support::RunResult next = bbs.run();
    EXPECT_EQ(0, next.status) << name << "\n" << next.out;
    std::vector<std::string> after_next = bbs.problems(true);
    EXPECT_TRUE(after_next.empty())
        << name << " after the next run" << e2e::joined_changes(after_next);
  }
  // Most kills must land inside a run, or the trials prove little.
  EXPECT_GE(killed, trials * 3 / 4);
  printf("[ trials ] %d trials, %d killed inside the run, runs of %.2f s\n", trials, killed, span);
}

}  // namespace
