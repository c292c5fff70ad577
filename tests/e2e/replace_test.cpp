// The rewritten upload list and the sort output take the list's place also
// when the list lies on another file system than the current directory:
// they are copied beside it while the run still holds them locked.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/e2e/trial_bbs.h"

namespace {

TEST(Replace, ListsOnAnotherFileSystemAreReplacedAndSorted) {
  e2e::TrialVariant variant;
  variant.other_drive = true;
  variant.sort = true;
  e2e::TrialBbs trial(variant);
  testing_support::RunResult r = trial.run();
  EXPECT_EQ(0, r.status) << r.out;
  EXPECT_EQ(std::string::npos, trial.bbs.log().find("! Unable")) << trial.bbs.log();
  std::vector<std::string> problems = trial.problems(true);
  EXPECT_TRUE(problems.empty()) << problems.front();
  // What stays listed (the missing uploads) is in order, the header first.
  std::vector<std::string> names = e2e::listed_names(trial.upload_dir() + "/FILES.BBS");
  EXPECT_EQ(5u, names.size());
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
}

}  // namespace
