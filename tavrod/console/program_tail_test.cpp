/*
 * Feeds made-up program output through the tail and checks the lines it keeps, then what reaches
 * the log and the mirror. The tail and the log are global, so each case begins with
 * program_tail_start, and the error count is compared with one taken beforehand.
 */
#include "tavrod/console/program_tail.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "tavrod/console/log.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::read_file;
using testing_support::TempDir;

std::vector<std::string> tail_of(const std::string& output) {
  program_tail_start();
  program_tail_add(output.data(), output.size());
  program_tail_finish(1);
  return program_tail_lines();
}

TEST(ProgramTail, TheLastWordsAsTheSysopWouldReadThem) {
  struct Case {
    const char* name;
    std::string output;
    std::vector<std::string> lines;
  };
  std::string fifteen;
  std::vector<std::string> last_ten;
  for (int i = 1; i <= 15; ++i) {
    fifteen += "line " + std::to_string(i) + "\r\n";
    if (i > 5) {
      last_ten.push_back("line " + std::to_string(i));
    }
  }
  // For "ab\bc\td" the backspace removes the b and the tab becomes one space, giving "ac d". The
  // length 7 in the control character case takes in the literal's own closing NUL, which is
  // dropped like the others.
  const Case cases[] = {
      {"the last ten lines", fifteen, last_ten},
      {"a last line without its end", "one\r\ntwo", {"one", "two"}},
      {"a progress counter keeps its last state", "10%\r50%\r100%\r\ndone\n", {"100%", "done"}},
      {"escape sequences dropped", "\x1b[1;31mred\x1b[0m\r\n\x1b]0;title\x07plain\n", {"red", "plain"}},
      {"blank lines not kept", "a\n\n   \r\nb\n", {"a", "b"}},
      {"backspace and tab", "ab\bc\td\n", {"ac d"}},
      {"control characters dropped", std::string("x\0y\x01z\n", 7), {"xyz"}},
      {"a long line cut", std::string(300, 'w') + "\n", {std::string(200, 'w')}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.lines, tail_of(c.output)) << c.name;
  }
  // In pieces as a pty hands them over, split inside a sequence.
  program_tail_start();
  // The filter's state and the pending carriage return both have to survive between calls: "2m"
  // finishes the colour sequence begun in the piece before, and the line feed that opens the last
  // piece ends "halfway" before it can be overwritten.
  for (const char* piece : {"ha", "lf\x1b[3", "2mway\r", "\nnext"}) {
    program_tail_add(piece, std::string(piece).size());
  }
  EXPECT_EQ((std::vector<std::string>{"halfway", "next"}), program_tail_lines());
}

TEST(ProgramTail, LoggedIndentedOnceAndOnlyForAFailedProgram) {
  TempDir t;
  std::string mirror_path = t / "stderr";
  FILE* mirror = fopen(mirror_path.c_str(), "w");
  log_open(t / "TAVROD.LOG", 0);
  log_mirror_errors(mirror);
  int before = log_error_count();
  for (int code : {0, 2}) {
    program_tail_start();
    std::string out = "exit code " + std::to_string(code) + "\n";
    program_tail_add(out.data(), out.size());
    program_tail_finish(code);
    log_printf(0, "! Bad archive: %s\n", "X.ZIP");
    log_program_tail();
    log_program_tail();  // a second "!" line of the same upload
  }
  // The log must let go of the stream before fclose, or a later "!" line would write to a closed
  // file.
  log_mirror_errors(nullptr);
  log_close();
  fclose(mirror);
  EXPECT_EQ(before + 2, log_error_count());
  std::string log = read_file(t / "TAVROD.LOG");
  EXPECT_EQ(std::string::npos, log.find("exit code 0"));
  EXPECT_NE(std::string::npos,
            log.find("! Bad archive: X.ZIP\r\n! Bad archive: X.ZIP\r\n    exit code 2\r\n# Finished"))
      << log;
  EXPECT_EQ("! Bad archive: X.ZIP\n! Bad archive: X.ZIP\n    exit code 2\n", read_file(mirror_path));
  EXPECT_EQ("Bad archive: X.ZIP", log_last_problem());
}

}  // namespace
