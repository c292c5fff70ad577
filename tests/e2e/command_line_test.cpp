// The command line of the built tavrod: switches, the configuration file
// it reads, and the usage text.
#include <gtest/gtest.h>
#include <unistd.h>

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

TEST(CommandLine, HelpAndVersionTheLinuxWay) {
  Dir d;
  const std::vector<std::string> help[] = {{"--help"}, {"-h"}, {"X.CFG", "--help"}, {"--frobnicate"}};
  for (const std::vector<std::string>& args : help) {
    RunResult r = d.run(args);
    EXPECT_EQ(5, r.status) << args.back() << r.out;
    EXPECT_TRUE(contains(r.out, k_usage)) << args.back() << r.out;
    EXPECT_TRUE(contains(r.out, "--check [cfgfile]")) << args.back() << r.out;
    EXPECT_FALSE(contains(r.out, "Reading Configuration")) << args.back() << r.out;
  }
  EXPECT_TRUE(contains(d.run({"--frobnicate"}).out, "Unknown option {--frobnicate}\n"));
  // The DOS switch keeps its own text.
  EXPECT_FALSE(contains(d.run({"/?"}).out, "--check"));
  RunResult version = d.run({"--version"});
  EXPECT_EQ(0, version.status);
  EXPECT_EQ("Tavrod v1.30\n", version.out);
}

TEST(CommandLine, ASlashWordWithADotIsAFileName) {
  Dir d;
  // Not a switch group "/dialup.cfg" (which turned debug mode on and read
  // TAVROD.CFG), but the file of that name, which is not there.
  std::string name = "/tavrod-no-such-" + std::to_string(getpid()) + ".cfg";
  ASSERT_FALSE(testing_support::file_exists(name));
  RunResult r = d.run({name});
  EXPECT_EQ(2, r.status) << r.out;
  EXPECT_TRUE(contains(r.out, "Unable to open configuration file {" + name + "}")) << r.out;
  EXPECT_FALSE(contains(r.out, "Debug mode on")) << r.out;
  // After "--" every word is a file name, also one that looks like a switch.
  testing_support::write_file(d.t / "-D", "DASHFILE\r\n");
  RunResult dashed = d.run({"--", "-D"});
  EXPECT_EQ(2, dashed.status) << dashed.out;
  EXPECT_TRUE(contains(dashed.out, "[001] Error: DASHFILE\n")) << dashed.out;
}

TEST(CommandLine, TheDebugSwitchInEitherPosition) {
  TempDir t;
  TempDir work;  // apart from the areas and the configuration, as it must be
  testing_support::write_file(t / "FILES.BBS", "");
  std::string cfg = "UPLOADAREA " + t.path + "/FILES.BBS\r\nWORKPATH " + work.path +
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
