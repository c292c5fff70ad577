// The built tavrod as cron runs it, without a terminal: what standard output,
// standard error and the log say, and the exit status; a new BBS; a program
// that never ends; a drive table that does not parse.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>

#include "tests/e2e/bbs_fixture.h"
#include "tests/e2e/process_tree.h"
#include "tests/e2e/run_apart.h"
#include "tests/e2e/tree_digest.h"

namespace {

using e2e::ApartRun;
using e2e::Bbs;
using e2e::make_zip;
using e2e::run_apart;
using testing_support::contains;
using testing_support::last_line;

const char* const k_usage =
    "Usage: TAVROD [cfgfile] [/D]\n\n"
    "If you do not specify a configuration file, TAVROD.CFG will be used.  The /D\n"
    "parameter turns on debug mode.\n";

void one_good_upload(const Bbs& bbs) {
  bbs.put("UPLOAD/GOOD.ZIP", make_zip({{"README.TXT", "hello\n"}}));
  bbs.put_text("UPLOAD/FILES.BBS", "GOOD.ZIP GOOD.ZIP A good one\n");
}

bool can_lock(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY);
  bool locked = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0;
  if (fd >= 0) {
    close(fd);
  }
  return locked;
}

TEST(Unattended, ErrorLinesGoToStandardErrorWithTheFailedProgramsLastLines) {
  Bbs bbs;
  bbs.put("UPLOAD/GOOD.ZIP", make_zip({{"README.TXT", "hello\n"}}));
  bbs.put("UPLOAD/BAD.ZIP", make_zip({{"OTHER.TXT", "x\n"}}));
  // Fifteen lines on BAD.ZIP, the last without a line end, then a failure.
  bbs.program("pkunzip",
              "case \"$3\" in *BAD.ZIP)\n"
              "  i=1; while [ $i -le 14 ]; do echo \"line $i\"; i=$((i+1)); done\n"
              "  printf '7zz is not installed'; exit 2;;\n"
              "esac\n"
              "echo 'inflating: README.TXT'\n"
              "unzip -o -q \"$3\" -d \"$4\"\n");
  bbs.put_text("UPLOAD/FILES.BBS", "GOOD.ZIP GOOD.ZIP A good one\nBAD.ZIP BAD.ZIP A bad one\n");
  ApartRun r = run_apart(bbs);
  EXPECT_EQ(0, r.status) << r.out << r.err;
  std::string tail;
  for (int i = 6; i <= 14; ++i) {
    tail += "    line " + std::to_string(i) + "\n";
  }
  tail += "    7zz is not installed\n";
  EXPECT_EQ("! Bad archive: c:\\UPLOAD\\BAD.ZIP\n" + tail, r.err);
  std::string log = bbs.log();
  EXPECT_TRUE(contains(log, "! Bad archive: c:\\UPLOAD\\BAD.ZIP\n" + tail + "% Moving file")) << log;
  // A program that did its work keeps its output to the window.
  EXPECT_FALSE(contains(log, "inflating")) << log;
  EXPECT_TRUE(contains(r.out, "\nGOOD.ZIP     [ZIP]      [OK] -> moved to C:\\FILES\\\n")) << r.out;
  EXPECT_TRUE(contains(r.out, "\nBAD.ZIP      [ZIP]      [Bad Archive] -> moved to C:\\BAD\\\n"))
      << r.out;
  EXPECT_FALSE(contains(r.out, "! ")) << r.out;
  EXPECT_EQ(
      "Uploads: 2 taken, 1 accepted, 0 kept, 0 missing, 1 bad, 0 infected, 0 not filed. "
      "Exit status 0: done.",
      last_line(r.out));
}

TEST(Unattended, AScannerWithoutItsSignaturesStopsTheRunAndSaysWhy) {
  Bbs bbs;
  bbs.set("SCAN_UTIL", e2e::adapter("scan"));
  one_good_upload(bbs);
  std::string db = bbs.dir / "no-such-database";
  ApartRun r = run_apart(bbs, {}, {"TAVROD_CLAMAV_DB=" + db});
  EXPECT_EQ(9, r.status) << r.out << r.err;
  EXPECT_EQ("! SCAN Aborted with errorlevel 2.\n"
            "    scan: no signature database at " + db + "\n"
            "! Aborting..\n",
            r.err);
  EXPECT_TRUE(contains(bbs.log(), "! SCAN Aborted with errorlevel 2.\n    scan: no signature")) << bbs.log();
  EXPECT_TRUE(contains(r.out, "\nGOOD.ZIP     [ZIP] -> kept: SCAN Aborted with errorlevel 2.\n"))
      << r.out;
  EXPECT_EQ(
      "Uploads: 1 taken, 0 accepted, 1 kept, 0 missing, 0 bad, 0 infected, 0 not filed. "
      "Exit status 9: aborted, the virus scanner, the image utility or an unpacker could not be run.",
      last_line(r.out));
  EXPECT_EQ("GOOD.ZIP GOOD.ZIP A good one\n", bbs.text("UPLOAD/FILES.BBS"));
}

TEST(Unattended, AFailedRepackTellsWhy) {
  Bbs bbs;
  bbs.set("REPACK", "ARJ");
  bbs.set("ARJ_UTIL", bbs.bin + "/arj");
  bbs.program("arj", "echo 'ARJ32 v 3.10'\necho 'Out of disk space' >&2\nexit 3\n");
  one_good_upload(bbs);
  ApartRun r = run_apart(bbs);
  EXPECT_EQ(0, r.status) << r.out << r.err;
  EXPECT_EQ("! Error repacking c:\\UPLOAD\\GOOD.ZIP to ARJ\n    ARJ32 v 3.10\n    Out of disk space\n",
            r.err);
  EXPECT_TRUE(contains(r.out, "\nGOOD.ZIP     [ZIP]      [OK] -> moved to C:\\FILES\\\n")) << r.out;
  EXPECT_TRUE(bbs.exists("FILES/GOOD.ZIP"));
}

TEST(Unattended, EachUploadLineSaysWhereItWent) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> settings;  // key, value ("-": removed)
    const char* taken_file;  // the upload, put as UPLOAD/<name>
    bool infected;
    const char* line;        // the end of its plain report line
    int status;
    const char* summary;
  };
  const Case cases[] = {
      {"accepted in Move mode", {}, "GOOD.ZIP", false, "[OK] -> moved to C:\\FILES\\", 0,
       "1 taken, 1 accepted, 0 kept, 0 missing, 0 bad, 0 infected, 0 not filed"},
      {"accepted in Invisible mode", {{"PROCESSMODE", "INVISIBLE"}}, "GOOD.ZIP", false,
       "[OK] -> stays, now visible", 0,
       "1 taken, 1 accepted, 0 kept, 0 missing, 0 bad, 0 infected, 0 not filed"},
      {"missing", {}, nullptr, false, "[missing] -> kept: Missing file: c:\\UPLOAD\\GOOD.ZIP", 0,
       "1 taken, 0 accepted, 1 kept, 1 missing, 0 bad, 0 infected, 0 not filed"},
      {"infected, to its area", {}, "GOOD.ZIP", true, "[Infected] -> moved to C:\\INFECTED\\", 0,
       "1 taken, 0 accepted, 0 kept, 0 missing, 0 bad, 1 infected, 0 not filed"},
      {"infected, no area", {{"INFECTEDAREA", "-"}}, "GOOD.ZIP", true, "[Infected] -> deleted", 0,
       "1 taken, 0 accepted, 0 kept, 0 missing, 0 bad, 1 infected, 0 not filed"},
  };
  for (const Case& c : cases) {
    Bbs bbs;
    for (const auto& s : c.settings) {
      if (s.second == "-") {
        bbs.remove(s.first);
      } else {
        bbs.set(s.first, s.second);
      }
    }
    if (c.taken_file != nullptr) {
      bbs.put(std::string("UPLOAD/") + c.taken_file,
              make_zip({{c.infected ? "EICAR.COM" : "README.TXT", "x\n"}}));
    }
    bbs.put_text("UPLOAD/FILES.BBS", "*GOOD.ZIP GOOD.ZIP An upload\n");
    ApartRun r = run_apart(bbs);
    EXPECT_EQ(c.status, r.status) << c.name << r.out << r.err;
    EXPECT_TRUE(contains(r.out, std::string(c.line) + "\n")) << c.name << "\n" << r.out;
    EXPECT_TRUE(contains(last_line(r.out), std::string("Uploads: ") + c.summary + "."))
        << c.name << "\n" << r.out;
  }
}

TEST(Unattended, AnUploadItsAreaCannotTakeIsCountedAsNotFiled) {
  Bbs bbs;
  one_good_upload(bbs);
  bbs.put("FILES/GOOD.ZIP", "another program's file");
  ApartRun r = run_apart(bbs);
  EXPECT_EQ(6, r.status) << r.out << r.err;
  EXPECT_TRUE(contains(r.out, "\nGOOD.ZIP     [ZIP]      [OK] -> kept: ")) << r.out;
  EXPECT_EQ(
      "Uploads: 1 taken, 0 accepted, 1 kept, 0 missing, 0 bad, 0 infected, 1 not filed. "
      "Exit status 6: an upload could not be filed and stays in the upload area.",
      last_line(r.out));
  EXPECT_EQ("another program's file", testing_support::read_file(bbs.at("FILES/GOOD.ZIP")));
  EXPECT_TRUE(contains(r.err, "! ")) << r.err;
}

TEST(Unattended, QuietPrintsNothingUnlessTheRunLoggedAnError) {
  Bbs bbs;
  one_good_upload(bbs);
  ApartRun clean = run_apart(bbs, {"--quiet"});
  EXPECT_EQ(0, clean.status);
  EXPECT_EQ("", clean.out);
  EXPECT_EQ("", clean.err);
  EXPECT_TRUE(bbs.exists("FILES/GOOD.ZIP"));
  EXPECT_TRUE(contains(bbs.log(), "% Moving file c:\\UPLOAD\\GOOD.ZIP")) << bbs.log();

  // With an error line, the whole report comes out, banner to summary.
  bbs.put("UPLOAD/BAD.ZIP", "PK\x03\x04 no archive");
  bbs.put_text("UPLOAD/FILES.BBS", "BAD.ZIP BAD.ZIP A bad one\n");
  ApartRun bad = run_apart(bbs, {"--quiet"});
  EXPECT_EQ(0, bad.status);
  EXPECT_EQ(0u, bad.out.find("Tavrod v1.30, ")) << bad.out;
  EXPECT_TRUE(contains(bad.out, "[Bad Archive] -> moved to C:\\BAD\\\n")) << bad.out;
  EXPECT_EQ(0u, last_line(bad.out).find("Uploads: 1 taken,")) << bad.out;
  EXPECT_TRUE(contains(bad.err, "! Bad archive: c:\\UPLOAD\\BAD.ZIP\n")) << bad.err;

  // A run that fails without logging anything still says so.
  bbs.set("PROCESSMODE", "SIDEWAYS");
  ApartRun broken = run_apart(bbs, {"--quiet"});
  EXPECT_EQ(2, broken.status);
  EXPECT_TRUE(contains(broken.out, "ProcessMode must be")) << broken.out;
}

TEST(Unattended, ANewBbsIsNoErrorAListThatCannotBeOpenedIs) {
  {
    Bbs bbs;  // no FILES.BBS in the upload area yet
    ApartRun r = run_apart(bbs);
    EXPECT_EQ(0, r.status) << r.out << r.err;
    EXPECT_TRUE(contains(r.out, "\nExiting, nothing to do.\n")) << r.out;
    EXPECT_EQ("", r.err);
  }
  {
    Bbs bbs;
    one_good_upload(bbs);
    e2e::HeldLock held(bbs.at("UPLOAD/FILES.BBS"));
    ApartRun r = run_apart(bbs);
    EXPECT_EQ(3, r.status) << r.out << r.err;
    EXPECT_TRUE(contains(r.err, "! ")) << r.err;
    EXPECT_TRUE(bbs.exists("UPLOAD/GOOD.ZIP"));
  }
}

/// A program that hangs: it starts a child in its own process group (as a
/// shell's job) and one in its own, records both, and ignores SIGTERM
/// itself, so that only the end of the whole session stops it.
std::string hanging_program(const Bbs& bbs) {
  return "echo 'working on it'\n"
         "sh -c 'set -m; sleep 300 & echo $! > \"" + bbs.at("job.pid") + "\"; wait' &\n"
         "sleep 300 &\necho $! > \"" + bbs.at("child.pid") + "\"\n"
         "trap '' TERM\n"
         "while :; do sleep 1; done\n";
}

int pid_in(const Bbs& bbs, const std::string& name) {
  return std::atoi(testing_support::read_file(bbs.at(name)).c_str());
}

TEST(Unattended, AProgramThatNeverEndsIsEndedWithItsWholeSession) {
  struct Case {
    const char* program;  // the fake that hangs
    int status;
    const char* verdict;  // the "!" line that follows the time-out
    const char* place;    // where the upload is afterwards
  };
  const Case cases[] = {
      {"pkunzip", 0, "! Bad archive: c:\\UPLOAD\\GOOD.ZIP\n", "BAD/GOOD.ZIP"},
      {"pkzip", 0, "! Error repacking c:\\UPLOAD\\GOOD.ZIP to ZIP\n", "FILES/GOOD.ZIP"},
      {"scan", 9, "! SCAN Aborted with errorlevel 137.\n", "UPLOAD/GOOD.ZIP"},
  };
  for (const Case& c : cases) {
    Bbs bbs;
    bbs.set("PROGRAM TIMEOUT", "1");
    bbs.set("REPACK", "ZIP");
    bbs.program(c.program, hanging_program(bbs));
    one_good_upload(bbs);
    ApartRun r = run_apart(bbs);
    EXPECT_EQ(c.status, r.status) << c.program << r.out << r.err;
    // One second, the grace period of SIGTERM, and the run's own work.
    EXPECT_LT(r.seconds, 15) << c.program;
    std::string log = bbs.log();
    EXPECT_TRUE(contains(log, std::string("! Program timed out after 1 s: ") + bbs.bin + "/" +
                                  c.program + " "))
        << c.program << log;
    EXPECT_TRUE(contains(log, "    working on it\n")) << c.program << log;
    EXPECT_TRUE(contains(log, c.verdict)) << c.program << log;
    EXPECT_TRUE(contains(r.err, "! Program timed out after 1 s: ")) << c.program << r.err;
    EXPECT_TRUE(bbs.exists(c.place)) << c.program;
    for (const char* pid : {"job.pid", "child.pid"}) {
      ASSERT_TRUE(bbs.exists(pid)) << c.program << pid;
      EXPECT_TRUE(e2e::process_ended(pid_in(bbs, pid))) << c.program << pid;
    }
    EXPECT_TRUE(can_lock(bbs.at("UPLOAD/FILES.BBS"))) << c.program;
  }
}

TEST(Unattended, WhatAProgramSaysAfterItsTimeOutIsNoVerdict) {
  // It ends on SIGTERM with a code of its own; the code comes after its
  // time was up, so a clean scan, an unpacked archive or an infection it
  // names is none of them.
  struct Case {
    const char* program;
    const char* code;  // its exit code on SIGTERM
    int status;
    const char* verdict;
    const char* place;
  };
  const Case cases[] = {
      {"pkunzip", "0", 0, "! Bad archive: c:\\UPLOAD\\GOOD.ZIP\n", "BAD/GOOD.ZIP"},
      {"pkzip", "0", 0, "! Error repacking c:\\UPLOAD\\GOOD.ZIP to ZIP\n", "FILES/GOOD.ZIP"},
      {"scan", "0", 9, "! SCAN Aborted with errorlevel 143.\n", "UPLOAD/GOOD.ZIP"},
      {"scan", "10", 9, "! SCAN Aborted with errorlevel 143.\n", "UPLOAD/GOOD.ZIP"},
  };
  for (const Case& c : cases) {
    Bbs bbs;
    bbs.set("PROGRAM TIMEOUT", "1");
    bbs.set("REPACK", "ZIP");
    bbs.program(c.program, std::string("trap 'exit ") + c.code + "' TERM\nsleep 300 &\nwait\n");
    one_good_upload(bbs);
    ApartRun r = run_apart(bbs);
    std::string name = std::string(c.program) + " exit " + c.code;
    EXPECT_EQ(c.status, r.status) << name << r.out << r.err;
    std::string log = bbs.log();
    EXPECT_TRUE(contains(log, "! Program timed out after 1 s: ")) << name << log;
    EXPECT_TRUE(contains(log, c.verdict)) << name << log;
    EXPECT_TRUE(bbs.exists(c.place)) << name;
  }
}

TEST(Unattended, AGrandchildThatKeepsTheTerminalDoesNotStallTheRun) {
  Bbs bbs;
  // The scanner is done, but what it started holds its terminal for long.
  bbs.program("scan", "sleep 300 &\necho $! > \"" + bbs.at("child.pid") + "\"\nexit 0\n");
  one_good_upload(bbs);
  ApartRun r = run_apart(bbs);
  int left = pid_in(bbs, "child.pid");
  if (left > 0) {
    kill(left, SIGKILL);
  }
  EXPECT_EQ(0, r.status) << r.out << r.err;
  EXPECT_LT(r.seconds, 15);
  EXPECT_TRUE(bbs.exists("FILES/GOOD.ZIP"));
}

TEST(Unattended, NoTimeLimitWithZero) {
  Bbs bbs;
  bbs.set("PROGRAM TIMEOUT", "0");
  bbs.program("scan", "sleep 2\nexit 0\n");
  one_good_upload(bbs);
  ApartRun r = run_apart(bbs);
  EXPECT_EQ(0, r.status) << r.out << r.err;
  EXPECT_TRUE(bbs.exists("FILES/GOOD.ZIP"));
  EXPECT_FALSE(contains(bbs.log(), "timed out")) << bbs.log();
}

// Standard output on a pipe that nobody reads any more (the job's mailer
// gone, `| head`): the run goes on to the end and the log says it all;
// SIGPIPE used to end it after the first line, with the work half done.
TEST(Unattended, AnOutputPipeThatNobodyReadsDoesNotEndTheRun) {
  Bbs bbs;
  bbs.prefix = {"perl", "-e",
                "pipe(my $r, my $w) or die; close $r; open(STDOUT, '>&', $w) or die;"
                " exec { $ARGV[0] } @ARGV or exit 127"};
  one_good_upload(bbs);
  bbs.put("UPLOAD/TWO.ZIP", make_zip({{"TWO.TXT", "two\n"}}));
  bbs.put_text("UPLOAD/FILES.BBS", "GOOD.ZIP GOOD.ZIP A good one\nTWO.ZIP TWO.ZIP Another\n");
  testing_support::RunResult r = bbs.run();
  EXPECT_EQ(0, r.status) << r.out;
  EXPECT_TRUE(bbs.exists("FILES/GOOD.ZIP"));
  EXPECT_TRUE(bbs.exists("FILES/TWO.ZIP"));
  EXPECT_EQ("", bbs.text("UPLOAD/FILES.BBS"));
  EXPECT_TRUE(contains(bbs.log(), "% Moving file c:\\UPLOAD\\TWO.ZIP to C:\\FILES\\TWO.ZIP\n"))
      << bbs.log();
  for (const char* gone : {"WORK", "$TAVROD$.TMP", "$TAVROD$.RUN"}) {
    EXPECT_FALSE(bbs.exists(gone)) << gone;
  }
}

// Standard output and error closed by what started the run: the log and the
// lists would take their numbers, and the status lines and the "!" lines
// went into the log.
TEST(Unattended, ClosedStandardOutputAndErrorWriteIntoNoFile) {
  for (const char* closing : {"exec \"$@\" 2>&-", "exec \"$@\" >&-", "exec \"$@\" >&- 2>&- <&-"}) {
    SCOPED_TRACE(closing);
    Bbs bbs;
    bbs.prefix = {"sh", "-c", closing, "sh"};
    bbs.set("SORT", "");
    one_good_upload(bbs);
    bbs.put("UPLOAD/BAD.ZIP", "PK\x03\x04 no archive");
    bbs.put_text("UPLOAD/FILES.BBS", "GOOD.ZIP GOOD.ZIP A good one\nBAD.ZIP BAD.ZIP broken\n"
                                     "ZZZ.ZIP ZZZ.ZIP not there\nAAA.ZIP AAA.ZIP not there\n");
    testing_support::RunResult r = bbs.run();
    EXPECT_EQ(0, r.status);
    std::string log = bbs.log();
    EXPECT_EQ(1u, testing_support::count(log, "! Bad archive: c:\\UPLOAD\\BAD.ZIP\n")) << log;
    EXPECT_FALSE(contains(log, "CmdLine:")) << log;
    EXPECT_FALSE(contains(log, "[OK]")) << log;
    EXPECT_EQ("c:\\UPLOAD\\AAA.ZIP AAA.ZIP not there\nc:\\UPLOAD\\ZZZ.ZIP ZZZ.ZIP not there\n",
              bbs.text("UPLOAD/FILES.BBS"));
    EXPECT_EQ("C:\\BAD\\BAD.ZIP BAD.ZIP broken\n", bbs.text("BAD/FILES.BBS"));
    EXPECT_TRUE(bbs.exists("FILES/GOOD.ZIP"));
  }
}

// A cron line that drops standard output (tavrod CFG >/dev/null) mails only
// standard error: what stops a run at its configuration stands there too.
TEST(Unattended, ConfigurationErrorsAreAlsoOnStandardError) {
  struct Case {
    const char* name;
    std::vector<std::string> config;  // lines put in, "" for none
    std::vector<std::string> args;
    const char* line;
  };
  const Case cases[] = {
      {"a line with no key", {"BOGUSKEY 1"}, {}, "] Error: BOGUSKEY 1\n"},
      {"a refused work path", {"WORKPATH C:\\UPLOAD"}, {}, "[xxx] Error: WorkPath {C:\\UPLOAD} ("},
      {"no configuration file", {}, {"NONE.CFG"}, "Unable to open configuration file {NONE.CFG}: "},
  };
  for (const Case& c : cases) {
    Bbs bbs;
    for (const std::string& line : c.config) {
      bbs.config.push_back(line);
    }
    ApartRun r = run_apart(bbs, c.args);
    EXPECT_EQ(2, r.status) << c.name << r.out;
    EXPECT_TRUE(contains(r.out, c.line)) << c.name << r.out;
    EXPECT_TRUE(contains(r.err, c.line)) << c.name << r.err;
  }
}

// A log that cannot be opened loses the run's record: said on standard
// error (and so shown by --quiet), while the run goes on.
TEST(Unattended, ALogThatCannotBeOpenedIsSaid) {
  Bbs bbs;
  testing_support::make_dirs(bbs.at("LOGS"));
  testing_support::write_file(bbs.at("LOGS/real.log"), "");
  ASSERT_EQ(0, symlink("LOGS/real.log", bbs.at("TAVROD.LOG").c_str()));
  one_good_upload(bbs);
  ApartRun r = run_apart(bbs, {"--quiet"});
  EXPECT_EQ(0, r.status) << r.out << r.err;
  EXPECT_TRUE(contains(r.err, "! Unable to open the log {C:\\TAVROD.LOG}: it is a symbolic link, and "
                              "Tavrod writes through none: this run keeps no log\n"))
      << r.err;
  EXPECT_TRUE(contains(r.out, "Exit status 0")) << r.out;
  EXPECT_TRUE(bbs.exists("FILES/GOOD.ZIP"));
  EXPECT_EQ("", testing_support::read_file(bbs.at("LOGS/real.log")));

  // A FIFO is never opened (that could block the run), and said to be one.
  Bbs fifo;
  ASSERT_EQ(0, mkfifo(fifo.at("TAVROD.LOG").c_str(), 0644));
  one_good_upload(fifo);
  r = run_apart(fifo, {"--quiet"});
  EXPECT_EQ(0, r.status) << r.out << r.err;
  EXPECT_TRUE(contains(r.err, "! Unable to open the log {C:\\TAVROD.LOG}: it is no regular file (a FIFO, "
                              "a socket or a device): this run keeps no log\n"))
      << r.err;
}

TEST(Unattended, ADriveTableThatDoesNotParseStopsBeforeAnythingIsMade) {
  struct Case {
    std::string table;
    std::string named;  // the entry the error line names
  };
  testing_support::TempDir other;
  Bbs bbs;
  std::string root = bbs.root;
  const Case cases[] = {
      {"C:" + root, "{C:" + root + "} is not of the form C=/directory"},
      {"C = " + root, "{C = " + root + "} is not of the form C=/directory"},
      {"C=" + root + ";c=" + other.path, "{c=" + other.path + "} names drive C: a second time"},
      {"C=" + root + "/NOWHERE", "{C=" + root + "/NOWHERE}: " + root + "/NOWHERE: No such file"},
      {"C=c", "{C=c} does not name an absolute directory"},
  };
  // MoveArea would be made by reading the configuration.
  testing_support::run({"rm", "-rf", bbs.at("FILES")});
  one_good_upload(bbs);
  bbs.write_config();
  std::string before = e2e::tree_fingerprint(bbs.root);
  for (const Case& c : cases) {
    ApartRun r = e2e::run_apart_as_is(bbs, {}, {"TAVROD_DRIVES=" + c.table});
    EXPECT_EQ(2, r.status) << c.table << r.out;
    EXPECT_TRUE(contains(r.out, "\nError: TAVROD_DRIVES entry " + c.named)) << c.table << r.out;
    EXPECT_TRUE(contains(r.err, "Error: TAVROD_DRIVES entry " + c.named)) << c.table << r.err;
    EXPECT_TRUE(contains(r.out, k_usage)) << c.table << r.out;
    EXPECT_FALSE(contains(r.out, "Reading Configuration")) << c.table << r.out;
    // Nothing made, in the tree or at the root the bad table once stood for.
    EXPECT_FALSE(bbs.exists("TAVROD.LOG")) << c.table;
    EXPECT_EQ(before, e2e::tree_fingerprint(bbs.root)) << c.table;
  }
}

}  // namespace
