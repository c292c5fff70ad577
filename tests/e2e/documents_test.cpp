// What a sysop reads and copies: every manual page formats without a
// warning, and the examples work as they stand (the sample configuration
// checks clean and runs, the cron line runs it quietly).
#include <gtest/gtest.h>

#include <sstream>

#include "tests/e2e/bbs_fixture.h"
#include "tests/e2e/real_tools.h"
#include "tests/e2e/run_apart.h"

namespace {

using e2e::Bbs;
using e2e::make_zip;
using testing_support::contains;
using testing_support::source_file;

TEST(Documents, EveryManualPageFormatsWithoutAWarning) {
  for (const char* page : {"doc/tavrod.1", "doc/kestrivo.1", "doc/tavrod.cfg.5", "doc/files.bbs.5"}) {
    testing_support::RunResult r = testing_support::run(
        {"sh", "-c", "man --warnings -l \"$1\" 2>&1 >/dev/null", "sh", source_file(page)}, "",
        {"LC_ALL=C.UTF-8", "MANWIDTH=80"});
    EXPECT_EQ(0, r.status) << page;
    EXPECT_EQ("", r.out) << page;
  }
  testing_support::RunResult list = testing_support::run(
      {"man", "-l", source_file("doc/files.bbs.5")}, "", {"LC_ALL=C.UTF-8", "MANWIDTH=80"});
  for (const char* part : {"ENTRY LINES", "EXAMPLES", "'uploader'", "!>"}) {
    EXPECT_TRUE(contains(list.out, part)) << part;
  }
}

/// A tree laid out as the examples expect /srv/bbs, with the real tools.
struct SampleBbs {
  SampleBbs() {
    env = e2e::use_real_tools(&bbs);
    std::string sample = testing_support::read_file(source_file("examples/TAVROD.CFG"));
    testing_support::write_file(bbs.at("TAVROD.CFG"), sample);
    bbs.put("UPLOAD/GOOD.ZIP", make_zip({{"README.TXT", "hello\n"}}));
    bbs.put_text("UPLOAD/FILES.BBS", "GOOD.ZIP GOOD.ZIP A good one\n");
  }
  Bbs bbs;
  std::vector<std::string> env;
};

TEST(Documents, TheSampleConfigurationChecksCleanAndRuns) {
  SampleBbs s;
  e2e::ApartRun check = e2e::run_apart_as_is(s.bbs, {"--check"}, s.env);
  EXPECT_EQ(0, check.status) << check.out;
  EXPECT_TRUE(contains(check.out, "\nCheck passed: a run could go")) << check.out;
  e2e::ApartRun run = e2e::run_apart_as_is(s.bbs, {}, s.env);
  EXPECT_EQ(0, run.status) << run.out << run.err;
  EXPECT_TRUE(s.bbs.exists("FILES/GOOD.ZIP"));
  EXPECT_TRUE(contains(s.bbs.log(), "% Moving file c:\\UPLOAD\\GOOD.ZIP to C:\\FILES\\GOOD.ZIP"))
      << s.bbs.log();
}

TEST(Documents, TheCronLineRunsTavrodQuietlyUnderItsLock) {
  SampleBbs s;
  std::string line;
  std::istringstream cron(testing_support::read_file(source_file("examples/tavrod.cron")));
  for (std::string l; std::getline(cron, l);) {
    if (!l.empty() && l[0] != '#' && contains(l, " tavrod ")) {
      line = l;
    }
  }
  ASSERT_FALSE(line.empty());
  // Five time fields and the user, then the command, with the sample's
  // places moved into the test's tree.
  std::istringstream fields(line);
  std::string skip;
  for (int i = 0; i < 6; ++i) {
    fields >> skip;
  }
  std::string command;
  std::getline(fields, command);
  for (const auto& from_to : std::vector<std::pair<std::string, std::string>>{
           {"/etc/tavrod/TAVROD.CFG", s.bbs.root + "/TAVROD.CFG"}, {"/srv/bbs", s.bbs.root}}) {
    for (size_t at; (at = command.find(from_to.first)) != std::string::npos;) {
      command.replace(at, from_to.first.size(), from_to.second);
    }
  }
  EXPECT_TRUE(contains(command, "TAVROD_DRIVES=")) << command;
  EXPECT_TRUE(contains(command, "flock -n ")) << command;
  testing_support::RunResult r = testing_support::run({"sh", "-c", command}, "", s.env);
  EXPECT_EQ(0, r.status) << command << "\n" << r.out;
  EXPECT_EQ("", r.out) << command;  // a clean run mails nothing
  EXPECT_TRUE(s.bbs.exists("FILES/GOOD.ZIP")) << command;
  // A run that still holds the lock makes the next one skip its turn.
  s.bbs.put("UPLOAD/NEXT.ZIP", make_zip({{"NEXT.TXT", "x\n"}}));
  s.bbs.put_text("UPLOAD/FILES.BBS", "NEXT.ZIP NEXT.ZIP The next one\n");
  testing_support::RunResult held = testing_support::run(
      {"flock", s.bbs.root + "/.tavrod.lock", "sh", "-c", command}, "", s.env);
  EXPECT_EQ(1, held.status) << held.out;
  EXPECT_TRUE(s.bbs.exists("UPLOAD/NEXT.ZIP"));
}

}  // namespace
