// The real tavrod on a real terminal (a tmux pane of 80 x 25) and with its
// output in a file.
#include <gtest/gtest.h>

#include "tavrod/console/driver/screen_check.h"
#include "tavrod/console/driver/tmux_screen.h"
#include "tests/e2e/bbs_fixture.h"

namespace {

using e2e::Bbs;
using screen_check::cells_text;

std::string shell_word(const std::string& word) { return "'" + word + "'"; }

/// The shell command that runs tavrod in the BBS's drive on the terminal.
std::string tavrod_command(const Bbs& bbs) {
  return "cd " + shell_word(bbs.root) + " && env TAVROD_DRIVES=C=" + shell_word(bbs.root) +
         " TZ=UTC PATH=" + shell_word(bbs.bin + ":/usr/bin:/bin") + " TERM=xterm " +
         shell_word(testing_support::built_program("tavrod"));
}

void prepare(Bbs* bbs) {
  bbs->set("NOSCAN", "");
  bbs->put("UPLOAD/GOOD.ZIP", e2e::make_zip({{"README.TXT", "hello\n"}}));
  bbs->put_text("UPLOAD/FILES.BBS",
                "GOOD.ZIP GOOD.ZIP A good upload\nGONE.ZIP GONE.ZIP Not there\n");
}

/// Runs tavrod on an 80 x 25 terminal, a shell prompt after it, and gives
/// the screen once the prompt has its row; nothing when it never came.
std::vector<std::string> screen_after_run(const Bbs& bbs) {
  std::string done = bbs.dir / "done";
  screen_check::TmuxScreen screen(
      bbs.dir.path, 80, 25,
      tavrod_command(bbs) + "; printf 'PROMPT> '; touch " + shell_word(done) + "; sleep 60");
  if (!screen.started || !screen_check::wait_for_file(done, 60)) {
    return {};
  }
  return screen.capture_until([](const std::vector<std::string>& r) {
    return r.size() >= 25 && r[24] == "PROMPT>";
  });
}

TEST(Terminal, StatusScreenInTmuxMatchesTheLayout) {
  if (!screen_check::tmux_available()) {
    GTEST_SKIP() << "tmux cannot be run here";
  }
  Bbs bbs;
  prepare(&bbs);
  bbs.write_config();
  std::string done = bbs.dir / "done";
  std::string command = tavrod_command(bbs) + "; touch " + shell_word(done) + "; sleep 60";
  screen_check::TmuxScreen screen(bbs.dir.path, 80, 25, command);
  ASSERT_TRUE(screen.started);
  ASSERT_TRUE(screen_check::wait_for_file(done, 60));
  std::vector<std::string> rows = screen.capture_until([](const std::vector<std::string>& r) {
    return r.size() >= 24 && r[23].find("Exiting, processing complete.") != std::string::npos;
  });
  ASSERT_GE(rows.size(), 25u);
  // The display stays; only its bottom row is cleared for the shell.
  std::vector<std::string> after = screen_check::golden("status_25.txt");
  after.back() = std::string(80, ' ');
  std::vector<std::string> differences = screen_check::frame_differences(rows, after);
  for (const std::string& d : differences) {
    ADD_FAILURE() << d;
  }
  // Each line begins with "\r\n", so the first row of an area stays blank.
  EXPECT_EQ("GOOD.ZIP     [ZIP]      [OK]", cells_text(rows[3], 2, 29));
  EXPECT_EQ("GONE.ZIP     [missing]", cells_text(rows[4], 2, 23));
  EXPECT_EQ("GOOD.ZIP     A good upload", cells_text(rows[12], 2, 27));
  // The display stays after the run, with the cursor on the last row.
  EXPECT_EQ("0,24\n", screen.display("#{cursor_x},#{cursor_y}"));
}

TEST(Terminal, EachProgramStartsAtTheLeftEdgeAndThePromptGetsAClearRow) {
  if (!screen_check::tmux_available()) {
    GTEST_SKIP() << "tmux cannot be run here";
  }
  Bbs bbs;
  // The unpacker's last output has no line end; the scanner's does.
  bbs.program("pkunzip", "printf 'partial'\nunzip -o -q \"$3\" -d \"$4\"\n");
  bbs.program("scan", "printf 'scanned\\r\\n'\nexit 0\n");
  bbs.put("UPLOAD/GOOD.ZIP", e2e::make_zip({{"README.TXT", "hello\n"}}));
  bbs.put_text("UPLOAD/FILES.BBS", "GOOD.ZIP GOOD.ZIP A good upload\n");
  bbs.write_config();
  std::vector<std::string> rows = screen_after_run(bbs);
  ASSERT_GE(rows.size(), 25u);
  EXPECT_EQ("partial", cells_text(rows[17], 2, 8));
  EXPECT_EQ("scanned", cells_text(rows[18], 2, 8));
  EXPECT_EQ("GOOD.ZIP     [ZIP]      [OK]", cells_text(rows[3], 2, 29));
  EXPECT_EQ("Exiting, processing complete.", cells_text(rows[23], 3, 31));
  // The prompt stands alone on the bottom row.
  EXPECT_EQ("PROMPT>", rows[24]);
}

// The screen keeps no "!" line: a run that failed (here: another program
// holds the upload list) leaves its reason on the terminal below it.
TEST(Terminal, AFailedRunLeavesItsReasonBelowTheScreen) {
  if (!screen_check::tmux_available()) {
    GTEST_SKIP() << "tmux cannot be run here";
  }
  Bbs bbs;
  prepare(&bbs);
  bbs.write_config();
  e2e::HeldLock held(bbs.at("UPLOAD/FILES.BBS"));
  ASSERT_TRUE(held.locked);
  std::vector<std::string> rows = screen_after_run(bbs);
  ASSERT_GE(rows.size(), 25u);
  std::string below = rows[22] + "\n" + rows[23];
  EXPECT_NE(std::string::npos, below.find("tavrod: exit status 3 (")) << below;
  EXPECT_NE(std::string::npos, below.find("FILES.BBS")) << below;
}

TEST(Terminal, OutputToAFileHoldsPlainLinesOnly) {
  Bbs bbs;
  prepare(&bbs);
  testing_support::RunResult r = bbs.run();
  EXPECT_EQ(0, r.status);
  EXPECT_EQ(std::string::npos, r.out.find('\x1b')) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("\nGOOD.ZIP     [ZIP]      [OK] -> moved to C:\\FILES\\\n"))
      << r.out;
  EXPECT_NE(std::string::npos,
            r.out.find("\nGONE.ZIP     [missing] -> kept: Missing file: c:\\UPLOAD\\GONE.ZIP\n"))
      << r.out;
  EXPECT_NE(std::string::npos, r.out.find("\nExiting, processing complete.\n")) << r.out;
}

}  // namespace
