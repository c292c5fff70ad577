// A tool that the machine has no process slot for is no verdict on the
// archive or the scan: exit 71 (EX_OSERR) from every adapter that starts one.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "adapters/adapter_run.h"
#include "adapters/archive_fixtures.h"
#include "tests/support/test_support.h"

namespace {

using adapter_run::Dirs;
using adapter_run::tree;
using testing_support::make_dirs;
using testing_support::run;
using testing_support::set_mode;
using testing_support::write_file;
using Lines = std::vector<std::string>;

// As a user of its own who may have one process, the adapter itself: every
// fork of it fails with EAGAIN, as on a machine out of process slots.
testing_support::RunResult run_with_one_process(const std::string& name, const Lines& args, const Lines& env,
                                                const std::string& cwd) {
  // A copy beside the test's files: that user may not reach the build tree.
  Lines argv = {"setpriv", "--reuid=64123", "--regid=64123", "--clear-groups", "prlimit", "--nproc=1", "--",
                testing_support::copy_for_any_user(adapter_run::adapter(name), cwd + "/../bin")};
  argv.insert(argv.end(), args.begin(), args.end());
  // LeakSanitizer's check at exit needs a thread of its own: no slot for it.
  const char* asan = std::getenv("ASAN_OPTIONS");
  Lines with_env = env;
  with_env.push_back(std::string("ASAN_OPTIONS=") + (asan != nullptr ? std::string(asan) + ":" : "") +
                     "detect_leaks=0");
  return run(argv, cwd, with_env);
}

struct StartCase {
  std::string adapter;
  Lines args;  // UP: the upload directory, WORK: the work directory
  Lines env;
  int status;
};

TEST(StartFailure, NoProcessSlotForTheToolIsNoVerdict) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "needs root to run the adapter as another user";
  }
  Dirs d;
  for (const std::string& dir : {d.tmp.path, d.upload, d.work}) {
    set_mode(dir, 0777);
  }
  write_file(d.tmp / "A.TXT", "a\n");
  ASSERT_EQ(0, run({"arj", "a", "-y", d.upload + "/A.ARJ", "A.TXT"}, d.tmp.path).status);
  ASSERT_EQ(0, run({"zip", "-q", d.upload + "/A.ZIP", "A.TXT"}, d.tmp.path).status);
  write_file(d.upload + "/A.ZOO", fixtures::zoo_archive({{"A.TXT", "a\n"}}));
  write_file(d.upload + "/A.RAR", fixtures::rar_archive({{"A.TXT", "a\n"}}));
  write_file(d.upload + "/A.ARC", fixtures::arc_archive({{"A.TXT", "a\n"}}));
  make_dirs(d.tmp / "db");
  write_file(d.tmp / "db/test.ndb", "Tavrod.Test:0:*:" + std::string("54415652") + "\n");
  const std::string up = d.upload + "/";
  for (const char* file : {"A.ARJ", "A.ZIP", "A.ZOO", "A.RAR", "A.ARC"}) {
    set_mode(up + file, 0644);
  }
  const std::vector<StartCase> cases = {
      {"arj", {"x", "-y", up + "A.ARJ", d.work}, {}, 71},
      {"zoo", {"xO", up + "A.ZOO"}, {}, 71},
      {"rar", {"x", "/o+", "/y", "/c-", "/std", up + "A.RAR", d.work}, {}, 71},
      {"pkunpak", {"-r", up + "A.ARC", d.work}, {}, 71},
      {"pkzip", {"-exm", "-r", "-p", up + "NEW.ZIP", d.work + "*.*"}, {}, 71},
      {"arj", {"m", "-r", "-y", "-e1", up + "NEW.ARJ", d.work + "*.*"}, {}, 71},
      {"arc", {"amz", up + "NEW.ARC", d.work + "*.*"}, {}, 71},
      {"scan", {d.work, "/SUB", "/NOMEM", "/NOBREAK", "/NOEXPIRE", "/NOPAUSE"},
       {"TAVROD_CLAMAV_DB=" + (d.tmp / "db/test.ndb")}, 71},
      // libarchive starts no tool: the limit alone is no failure.
      {"pkunzip", {"-d", "-o", up + "A.ZIP", d.work}, {}, 0},
  };
  for (const StartCase& c : cases) {
    SCOPED_TRACE(c.adapter + " " + c.args[0]);
    run({"sh", "-c", "rm -rf \"$0\"/* && echo work > \"$0\"/WORK.TXT && chmod 666 \"$0\"/WORK.TXT", d.work});
    auto r = run_with_one_process(c.adapter, c.args, c.env, d.work);
    EXPECT_EQ(c.status, r.status) << r.out;
    if (c.status == 71) {
      EXPECT_EQ(c.adapter + ": the tool could not be started: Resource temporarily unavailable\n", r.out);
      EXPECT_EQ(Lines{"WORK.TXT f"}, tree(d.work));
    }
  }
  EXPECT_EQ((Lines{"A.ARC f", "A.ARJ f", "A.RAR f", "A.ZIP f", "A.ZOO f"}), tree(d.upload));
}

// A program that the kernel cannot start (a cut download, say) is no
// installed tool, not a bad archive.
TEST(StartFailure, AToolThatCannotBeRunIsAMissingTool) {
  Dirs d;
  write_file(d.tmp / "A.TXT", "a\n");
  ASSERT_EQ(0, run({"arj", "a", "-y", d.upload + "/A.ARJ", "A.TXT"}, d.tmp.path).status);
  make_dirs(d.tmp / "tools");
  write_file(d.tmp / "tools/arj", std::string("\x7f" "ELF", 4) + std::string(60, '\0'));
  set_mode(d.tmp / "tools/arj", 0755);
  auto r = adapter_run::run_adapter("arj", {"x", "-y", d.upload + "/A.ARJ", d.work},
                                    {"TAVROD_TOOL_PATH=" + (d.tmp / "tools")});
  EXPECT_EQ(127, r.status);
  EXPECT_EQ("arj: the tool cannot be run: Exec format error\n", r.out);
  EXPECT_EQ(Lines{}, tree(d.work));
}

}  // namespace
