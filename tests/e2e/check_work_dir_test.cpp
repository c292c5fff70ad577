// tavrod --check reports the work directory rules: a WORKPATH that is the
// root of a drive, an area's directory or one above the configuration, and
// an existing work directory that holds files no run of Tavrod made or is a
// link, are problems (status 2), and nothing is touched.
#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/e2e/bbs_fixture.h"
#include "tests/e2e/check_run.h"

namespace {

using e2e::Bbs;
using testing_support::contains;

TEST(CheckWorkDirectoryRules, AWorkPathThatCouldDestroyDataIsAProblem) {
  struct Case {
    const char* work_path;
    const char* prepare;  // "files": a foreign file in it; "link": a link to a directory
  };
  const Case cases[] = {
      {"C:\\", ""},
      {"C:\\UPLOAD", ""},
      {"C:\\FILES", ""},
      {"C:\\WORK", "files"},
      {"C:\\WORK", "link"},
  };
  for (const Case& c : cases) {
    Bbs bbs;
    bbs.set("WORKPATH", c.work_path);
    bbs.put_text("UPLOAD/FILES.BBS", "GOOD.ZIP GOOD.ZIP A good one\n");
    std::string prepare = c.prepare;
    if (prepare == "files") {
      testing_support::make_dirs(bbs.at("WORK"));
      bbs.put("WORK/THESIS.DOC", "years of work");
    } else if (prepare == "link") {
      testing_support::make_dirs(bbs.dir / "elsewhere");
      ASSERT_EQ(0, symlink((bbs.dir / "elsewhere").c_str(), bbs.at("WORK").c_str()));
    }
    e2e::CheckRun check(bbs);
    const e2e::ApartRun& r = check.r;
    std::string name = std::string(c.work_path) + " " + c.prepare;
    EXPECT_EQ(2, r.status) << name << "\n" << r.out << r.err;
    EXPECT_TRUE(contains(r.out, std::string("\n! WorkPath ") + c.work_path + ": ")) << name << "\n" << r.out;
    EXPECT_EQ(check.before, check.after) << name;
  }
}

}  // namespace
