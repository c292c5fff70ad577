#include "tavrod/files/run_record.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>

#include "tavrod/dos/file_ops.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::make_dirs;
using testing_support::TempDir;
using Lines = std::vector<std::string>;

/// A run in `dir` that takes the record over, does `body` with what the
/// killed run before it left, and ends without any clean-up, as if killed.
void killed_run(const std::string& dir, const std::function<void(const KilledRun&)>& body) {
  testing_support::RunResult r = testing_support::run_in_child([&] {
    KilledRun killed;
    int err = 0;
    if (chdir(dir.c_str()) != 0 || run_record_open(&killed, &err) != RecordOpen::opened) {
      _exit(1);
    }
    body(killed);
    _exit(0);
  });
  ASSERT_EQ(0, r.status) << r.out;
}

KilledRun left_in(const std::string& dir) {
  std::string cwd = dos::current_directory();
  dos::change_directory(dir);
  KilledRun killed;
  EXPECT_TRUE(run_record_peek(&killed));
  dos::change_directory(cwd);
  return killed;
}

Lines hosts(const KilledRun& killed) {
  Lines out;
  for (const KilledRun::Thing& t : killed.things) {
    out.push_back(t.host + (t.made ? " made" : " about to be made"));
  }
  return out;
}

// A run killed while it sets right what a killed run left (or right after
// it took that run's record over) leaves the next run the same open steps:
// the record is never without them.
TEST(RunRecord, AKilledRunsOpenStepsSurviveAKillDuringTheirRecovery) {
  TempDir t;
  const std::string work = t / "WORK", list = t / "$TAVROD$.TMP", upload = t / "UP/A.ZIP";
  killed_run(t.path, [&](const KilledRun&) {
    run_record_making(work, true);
    make_dirs(work);
    run_record_making(list, true);
    testing_support::write_file(list, "a new list");
    run_record_made(list, true);
    run_record_filed(upload, true);
  });
  const Lines open = {list + " made", work + " about to be made"};
  ASSERT_EQ(open, hosts(left_in(t.path)));

  killed_run(t.path, [](const KilledRun&) {});
  KilledRun left = left_in(t.path);
  EXPECT_EQ(open, hosts(left));
  EXPECT_EQ(Lines{upload}, left.filed);

  // Set right, they are gone; what was filed stays until a list is in place.
  killed_run(t.path, [](const KilledRun& killed) { run_record_recovered(killed); });
  left = left_in(t.path);
  EXPECT_EQ(Lines{}, hosts(left));
  EXPECT_EQ(Lines{upload}, left.filed);
}

}  // namespace
