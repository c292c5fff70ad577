// The command line of the built tavrod: switches, the configuration file
// it reads, and the usage text.
#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace {

using testing_support::RunResult;
using testing_support::contains;
using testing_support::TempDir;

const char* const k_usage =
    "Usage: TAVROD [cfgfile] [/D]\n\n"
    "If you do not specify a configuration file, TAVROD.CFG will be used.  The /D\n"
    "parameter turns on debug mode.\n";

/// The built tavrod with `args`, run in `cwd`.
RunResult run_tavrod(const std::string& cwd, const std::vector<std::string>& args = {}) {
  std::vector<std::string> argv = {testing_support::built_program("tavrod")};
  argv.insert(argv.end(), args.begin(), args.end());
  return testing_support::run(argv, cwd);
}

/// Each configuration file holds one bad line that names it, so the
/// report tells which file was read.
struct Dir {
  Dir() {
    testing_support::write_file(t / "TAVROD.CFG", "DEFAULTFILE\r\n");
    testing_support::write_file(t / "X.CFG", "XFILE\r\n");
    testing_support::write_file(t / "Y.CFG", "YFILE\r\n");
  }
  RunResult run(const std::vector<std::string>& args) const { return run_tavrod(t.path, args); }
  TempDir t;
};

struct Case {
  std::vector<std::string> args;
  const char* file_read;  // the bad line reported, or null for the usage text
};

TEST(CommandLine, SwitchesAndTheFileRead) {
  Dir d;
  const Case cases[] = {
      {{}, "DEFAULTFILE"},
      {{"/D"}, "DEFAULTFILE"},
      {{"-d"}, "DEFAULTFILE"},
      {{"X.CFG", "/D"}, "XFILE"},
      {{"-D", "X.CFG"}, "XFILE"},
      {{"/Q"}, "DEFAULTFILE"},
      {{"X.CFG", "Y.CFG"}, "XFILE"},
      {{d.t / "Y.CFG"}, "YFILE"},  // an absolute path is a file, not a switch
      {{"/?"}, nullptr},
      {{"-?"}, nullptr},
      {{"X.CFG", "/D?"}, nullptr},
  };
  for (const Case& c : cases) {
    std::string name;
    for (const std::string& a : c.args) {
      name += a + " ";
    }
    RunResult r = d.run(c.args);
    if (c.file_read == nullptr) {
      EXPECT_EQ(5, r.status) << name;
      EXPECT_TRUE(contains(r.out, k_usage)) << name << r.out;
      EXPECT_FALSE(contains(r.out, "Reading Configuration")) << name << r.out;
      continue;
    }
    EXPECT_EQ(2, r.status) << name << r.out;
    EXPECT_TRUE(contains(r.out, std::string("[001] Error: ") + c.file_read + "\n")) << name << r.out;
  }
}

TEST(CommandLine, TheDebugSwitchInEitherPosition) {
  TempDir t;
  testing_support::write_file(t / "FILES.BBS", "");
  std::string cfg = "UPLOADAREA " + t.path + "/FILES.BBS\r\nWORKPATH " + t.path +
                    "/WORK\r\nPROCESSMODE INVISIBLE\r\n";
  testing_support::write_file(t / "TAVROD.CFG", cfg);
  testing_support::write_file(t / "X.CFG", cfg);
  const std::vector<std::string> with_debug[] = {{"/D"}, {"-d"}, {"X.CFG", "/d"}, {"-D", "X.CFG"}};
  for (const auto& args : with_debug) {
    RunResult r = run_tavrod(t.path, args);
    EXPECT_EQ(0, r.status) << args[0] << r.out;
    EXPECT_TRUE(contains(r.out, "Debug mode on\n")) << args[0] << r.out;
  }
  RunResult r = run_tavrod(t.path, {"X.CFG"});
  EXPECT_EQ(0, r.status) << r.out;
  EXPECT_FALSE(contains(r.out, "Debug mode on")) << r.out;
  EXPECT_TRUE(contains(r.out, "Exiting, nothing to do.\n")) << r.out;
}

TEST(CommandLine, AConfigurationFileThatCannotBeOpenedStopsTheRun) {
  TempDir t;
  RunResult r = run_tavrod(t.path);
  EXPECT_EQ(2, r.status);
  EXPECT_TRUE(contains(r.out, "Unable to open configuration file {TAVROD.CFG}: No such file or directory\n"
                              "Usage: TAVROD [cfgfile] [/D]\n")) << r.out;
  EXPECT_TRUE(r.out.find("Tavrod v1.30, ") == 0) << r.out;
}

}  // namespace
