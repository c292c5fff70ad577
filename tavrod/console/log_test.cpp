/*
 * Runs the log against real files in temporary directories and compares the bytes it leaves there.
 * The log is one per process, so a test that opens it closes it again before looking at the
 * result. Lines go in with a bare line feed and are expected in the file with a carriage return
 * before it.
 */
#include "tavrod/console/log.h"

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace {

using testing_support::TempDir;
using testing_support::count;
using testing_support::read_file;
using testing_support::write_file;

TEST(Log, AppendsEachRunWithOneFinishedLine) {
  TempDir t;
  write_file(t / "TAVROD.LOG", "old line\r\n");
  // The run number doubles as the level: run 0 is Terse and drops the level 1 line, run 1 is
  // Verbose and writes it, so "# Unpack CMD" is expected once in two runs.
  for (int run = 0; run < 2; ++run) {
    log_open(t / "TAVROD.LOG", run);
    log_printf(0, "%% Processing file: %s %6s\n", "X.ZIP", "[ZIP] ");
    log_printf(1, "# Unpack CMD: %s \n", "unzip");
    log_printf(0, "? Unable to add ZIP comment: ");
    log_printf(0, "Comment file not found\n");
    log_close();
    log_close();  // shut-down runs twice
    log_printf(0, "after close\n");
  }
  std::string log = read_file(t / "TAVROD.LOG");
  EXPECT_EQ(0u, log.find("old line\r\n\r\n--- Tavrod v1.30, starting on "));
  EXPECT_EQ(2, count(log, "# Finished\r\n"));
  EXPECT_EQ(1, count(log, "# LogLevel set to: Terse\r\n"));
  EXPECT_EQ(1, count(log, "# LogLevel set to: Verbose\r\n"));
  EXPECT_EQ(1, count(log, "# Unpack CMD: unzip \r\n"));
  EXPECT_EQ(2, count(log, "\r\n% Processing file: X.ZIP [ZIP] \r\n"));
  EXPECT_EQ(2, count(log, "? Unable to add ZIP comment: Comment file not found\r\n"));
  EXPECT_EQ(0, count(log, "after close"));
  // The closing line is 12 bytes long, so it starts at size - 12 when nothing follows it; both
  // sides take off 2 more.
  EXPECT_EQ(log.size() - 14, log.rfind("# Finished\r\n") - 2);
}

// A name or a program's output with escape sequences in it cannot steer
// the terminal of a sysop who reads the log; CP437 letters stay.
TEST(Log, ControlCharactersReachTheLogAsQuestionMarks) {
  TempDir t;
  log_open(t / "TAVROD.LOG", 0);
  log_printf(0, "%% Processing file: %s\n", "P\x1b[2J\x1b]0;owned\x07\x7f\x8e.GIF");
  log_indented("scanner says\t\x1b[31mred\x1b[0m");
  log_close();
  std::string log = read_file(t / "TAVROD.LOG");
  EXPECT_EQ(std::string::npos, log.find('\x1b'));
  EXPECT_EQ(1, count(log, "% Processing file: P?[2J?]0;owned??\x8e.GIF\r\n")) << log;
  EXPECT_EQ(1, count(log, "    scanner says\t?[31mred?[0m\r\n")) << log;
}

TEST(Log, StartLineStamp) {
  setenv("TZ", "UTC", 1);
  tzset();
  LogStamp s = log_stamp(807613620);  // 5 August 1995, 09:07 UTC
  EXPECT_STREQ("05", s.day);
  EXPECT_STREQ("Aug", s.month);
  EXPECT_STREQ("95", s.year);
  EXPECT_STREQ("09:07", s.time);
}

TEST(Log, NoFileNoLog) {
  TempDir t;
  log_open("", 0);
  log_printf(0, "x\n");
  log_close();
  // The open fails for want of the directory, and the log stays closed without creating the path.
  log_open(t / "no/such/dir/T.LOG", 0);
  log_printf(0, "x\n");
  log_close();
  EXPECT_FALSE(testing_support::file_exists(t / "no"));
}

}  // namespace
