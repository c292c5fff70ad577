// The console on a real terminal (a tmux pane) and with its output in a
// file, through the test driver.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tavrod/console/driver/screen_check.h"
#include "tavrod/console/driver/tmux_screen.h"
#include "tests/support/test_support.h"

namespace {

using screen_check::cells_text;
using screen_check::frame_differences;
using screen_check::golden;
using screen_check::TmuxScreen;
using testing_support::set_mode;
using testing_support::TempDir;
using testing_support::write_file;

const char* const k_driver = TAVROD_CONSOLE_DRIVER;

// Single quotes keep everything literal for the shell, except a single quote itself, which is
// written by closing, escaping and reopening: it's becomes 'it'\''s'. A backslash passes through,
// so the \r\n in a step reaches the driver as typed.
std::string shell_quoted(const std::string& word) {
  std::string out = "'";
  for (char c : word) {
    out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  }
  return out + "'";
}

std::string joined(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& w : words) {
    out += (out.empty() ? "" : " ") + shell_quoted(w);
  }
  return out;
}

// The file needs its execute bits because it is run by its path, which is what this returns.
std::string script(const TempDir& t, const std::string& name, const std::string& body) {
  write_file(t / name, "#!/bin/sh\n" + body);
  set_mode(t / name, 0755);
  return t / name;
}

// The steps of a short run: an upload in area 1, its description in area 2,
// counters, a child's output and a status text.
std::vector<std::string> run_steps(const TempDir& t) {
  // Most step names are followed by their argument, but count stands alone. The second activity
  // text has no line break and goes on in the line of the first. The backslashes are doubled so
  // that the driver, not the C++ compiler, turns \r\n and \x82 into bytes.
  return {"activity",
          "\\r\\nFOO.ZIP      [ZIP]     ",
          "history",
          "\\r\\nFOO.ZIP      A fine caf\\x82",
          "count",
          "status",
          "CmdLine: two.sh",
          "run",
          script(t, "two.sh", "printf 'one\\r\\ntwo\\r\\n'\n"),
          "activity",
          " [OK]",
          "status",
          "Exiting, processing complete."};
}

// The driver in a tmux pane: it draws, signals "ready", and holds the
// screen until the test lets it finish; "done" appears when it has ended.
struct DriverInTmux {
  // The paths are declared before screen, and members are initialised in that order, so the
  // command line can use them. env goes in unquoted for the shell to read as an assignment and
  // must end in a blank. The done file is touched whatever the driver's exit status, and the final
  // sleep keeps the pane open so that the screen left behind can still be captured.
  DriverInTmux(const TempDir& t, int cols, int rows, const std::vector<std::string>& steps,
               const std::string& env = "")
      : ready(t / "ready"),
        hold(t / "hold"),
        done(t / "done"),
        screen(t.path, cols, rows,
               env + shell_quoted(k_driver) + " --ready " + shell_quoted(ready) + " --hold " +
                   shell_quoted(hold) + " " + joined(steps) + "; touch " + shell_quoted(done) +
                   "; sleep 60") {}
  // Fails at once when tmux did not start, instead of waiting for a file that cannot come.
  bool wait_ready() { return screen.started && screen_check::wait_for_file(ready, 60); }
  bool finish() {
    // Creating the hold file is the signal that lets the driver end.
    write_file(hold, "");
    return screen_check::wait_for_file(done, 60);
  }
  std::string ready;
  std::string hold;
  std::string done;
  TmuxScreen screen;
};

// A row beyond the capture gives an empty string. A condition polled while the pane is still
// filling is then simply false, with no access past the end.
std::string row_of(const std::vector<std::string>& lines, int row, int first, int last) {
  return row <= static_cast<int>(lines.size())
             ? cells_text(lines[static_cast<size_t>(row - 1)], first, last)
             : std::string();
}

// The golden frame holds no running texts, so tests check those separately with row_of.
bool frame_right(const std::vector<std::string>& lines, const std::vector<std::string>& want) {
  return frame_differences(lines, want).empty();
}

class Terminal : public testing::Test {
 protected:
  void SetUp() override {
    if (!screen_check::tmux_available()) {
      // A skip in SetUp also keeps the test's body from running.
      GTEST_SKIP() << "tmux is not installed";
    }
  }
  TempDir t_;
};

TEST_F(Terminal, StatusScreenOnA25RowTerminalStaysAfterTheRun) {
  DriverInTmux run(t_, 80, 25, run_steps(t_));
  ASSERT_TRUE(run.wait_ready());
  std::vector<std::string> want = golden("status_25.txt");
  auto texts_shown = [&](const std::vector<std::string>& lines) {
    return frame_right(lines, want) && row_of(lines, 24, 3, 31) == "Exiting, processing complete.";
  };
  // tmux handles the output in its own time, so the capture is repeated until the screen is right.
  // The checks after it then tell what differs if that never happened.
  std::vector<std::string> lines = run.screen.capture_until(texts_shown);
  EXPECT_EQ(std::vector<std::string>(), frame_differences(lines, want));
  EXPECT_EQ("FOO.ZIP      [ZIP]      [OK]", row_of(lines, 4, 2, 29));
  EXPECT_EQ("FOO.ZIP      A fine café", row_of(lines, 13, 2, 25));
  // The counter is right-aligned in columns 57 to 60, so a single digit stands at 60.
  EXPECT_EQ("2", row_of(lines, 8, 60, 60));      // ZIP
  EXPECT_EQ("3   ", row_of(lines, 11, 73, 76));  // Files
  EXPECT_EQ("one", row_of(lines, 18, 2, 4));
  EXPECT_EQ("two", row_of(lines, 19, 2, 4));
  EXPECT_EQ("0", run.screen.display("#{cursor_flag}").substr(0, 1));  // hidden while running
  // The colours as tmux reports them: black on grey, white on blue and on
  // cyan, light cyan counters, white on green.
  std::vector<std::string> colours = run.screen.capture_with_colours();
  // An assertion that stops the test, because the rows are indexed below.
  ASSERT_EQ(25u, colours.size());
  EXPECT_EQ(0u, colours[0].find("\x1b[30m\x1b[47m Tavrod v1.30"));
  // White is DOS colour 15, sent as 7 + 8 and reported as 97. Blue is 1 in DOS but 4 in ANSI,
  // hence 44.
  EXPECT_EQ(0u, colours[1].find("\x1b[97m\x1b[44m╒"));
  EXPECT_NE(std::string::npos, colours[1].find("\x1b[46m╒"));
  // A count of 0 padded to four columns, in light cyan (96).
  EXPECT_NE(std::string::npos, colours[3].find("\x1b[96m   0"));
  EXPECT_NE(std::string::npos, colours[12].find("\x1b[41m"));
  EXPECT_NE(std::string::npos, colours[15].find("\x1b[42m╒"));

  ASSERT_TRUE(run.finish());
  // The display stays, but the bottom row is cleared for the shell's prompt.
  std::vector<std::string> after = want;
  after.back() = std::string(80, ' ');
  // Waits for the cleared bottom row while the status text above it must still be there.
  lines = run.screen.capture_until([&](const std::vector<std::string>& l) {
    return frame_right(l, after) && row_of(l, 24, 3, 31) == "Exiting, processing complete.";
  });
  EXPECT_EQ(std::vector<std::string>(), frame_differences(lines, after));
  EXPECT_EQ("FOO.ZIP      [ZIP]      [OK]", row_of(lines, 4, 2, 29));
  // The cursor is shown again, and tmux counts from 0: 0,24 is column 1 of row 25.
  EXPECT_EQ("1 0,24\n", run.screen.display("#{cursor_flag} #{cursor_x},#{cursor_y}"));
  // The display must be on the normal screen, or it would vanish with the driver.
  EXPECT_EQ("0\n", run.screen.display("#{alternate_on}"));
}

TEST_F(Terminal, FiftyRowsGrowTheExecutableHistory) {
  DriverInTmux run(t_, 80, 50, {"status", "CmdLine: x"});
  ASSERT_TRUE(run.wait_ready());
  std::vector<std::string> want = golden("status_50.txt");
  // With 50 rows the status field moves to row 49, just above the bottom line.
  std::vector<std::string> lines = run.screen.capture_until([&](const std::vector<std::string>& l) {
    return frame_right(l, want) && row_of(l, 49, 3, 12) == "CmdLine: x";
  });
  EXPECT_EQ(std::vector<std::string>(), frame_differences(lines, want));
  EXPECT_EQ("CmdLine: x", row_of(lines, 49, 3, 12));
  ASSERT_TRUE(run.finish());
}

TEST_F(Terminal, SmallTerminalShowsTheTopLeftAndARezizeRedraws) {
  DriverInTmux run(t_, 60, 20, {"status", "CmdLine: small"});
  ASSERT_TRUE(run.wait_ready());
  std::vector<std::string> want = golden("status_25.txt");
  std::vector<std::string> top_left;
  for (int row = 1; row <= 20; ++row) {
    // A pane of 60 by 20 can show only this corner of the 25-row screen. The status text, on row
    // 24, is out of sight and cannot be waited for yet.
    top_left.push_back(cells_text(want[static_cast<size_t>(row - 1)], 1, 60));
  }
  std::vector<std::string> lines = run.screen.capture_until(
      [&](const std::vector<std::string>& l) { return frame_right(l, top_left); });
  EXPECT_EQ(std::vector<std::string>(), frame_differences(lines, top_left));
  EXPECT_EQ(20u, lines.size());

  run.screen.resize(80, 25);
  // No step is sent after the resize. The status text that now appears on row 24 was kept in the
  // model while the pane was too small.
  lines = run.screen.capture_until([&](const std::vector<std::string>& l) {
    return frame_right(l, want) && row_of(l, 24, 3, 16) == "CmdLine: small";
  });
  EXPECT_EQ(std::vector<std::string>(), frame_differences(lines, want));
  EXPECT_EQ("CmdLine: small", row_of(lines, 24, 3, 16));
  ASSERT_TRUE(run.finish());
}

TEST_F(Terminal, FullScreenChildGetsTheTerminalAndTheScreenComesBack) {
  // The file tells the test that the child has started, and the sleep leaves time to capture its
  // screen before the status display returns.
  std::string child =
      script(t_, "uc.sh",
             "echo FULL-SCREEN-CHILD\ntouch " + shell_quoted(t_ / "in-child") + "\nsleep 3\n");
  DriverInTmux run(t_, 80, 25,
                   {"activity", "\\r\\nBIG.UC2      [UC2]     ", "status", "CmdLine: uc.sh",
                    "runfull", child, "activity", " [OK]"});
  // Waits for the child's own file, since the driver reports ready only after its last step.
  ASSERT_TRUE(screen_check::wait_for_file(t_ / "in-child", 60));
  std::vector<std::string> lines = run.screen.capture_until(
      [](const std::vector<std::string>& l) { return row_of(l, 2, 1, 17) == "FULL-SCREEN-CHILD"; });
  EXPECT_EQ("Swapping Enabled", row_of(lines, 1, 1, 16));
  EXPECT_EQ("FULL-SCREEN-CHILD", row_of(lines, 2, 1, 17));
  // An empty row 3 shows that the status display was cleared away for the child.
  EXPECT_EQ("", row_of(lines, 3, 1, 80));

  ASSERT_TRUE(run.wait_ready());
  std::vector<std::string> want = golden("status_25.txt");
  lines = run.screen.capture_until([&](const std::vector<std::string>& l) {
    // The [OK] was written after the child ended and must still join the line begun before it, so
    // the area's position has to survive the hand-over.
    return frame_right(l, want) && row_of(l, 4, 2, 29) == "BIG.UC2      [UC2]      [OK]";
  });
  EXPECT_EQ(std::vector<std::string>(), frame_differences(lines, want));
  EXPECT_EQ("BIG.UC2      [UC2]      [OK]", row_of(lines, 4, 2, 29));
  EXPECT_EQ("CmdLine: uc.sh", row_of(lines, 24, 3, 16));
  ASSERT_TRUE(run.finish());
}

TEST_F(Terminal, UndrivableTerminalGetsPlainLines) {
  // A dumb terminal has no cursor addressing, so terminal_start refuses it and the plain lines are
  // used instead.
  DriverInTmux run(t_, 80, 25, {"activity", "\\r\\nA.ZIP [missing]", "status", "CmdLine: plain"},
                   "TERM=dumb ");
  ASSERT_TRUE(run.wait_ready());
  // The driver must have ended before the capture, because the open activity line is printed only
  // at shut-down.
  ASSERT_TRUE(run.finish());
  std::vector<std::string> lines = run.screen.capture_until(
      [](const std::vector<std::string>& l) { return !l.empty() && l[0] == "CmdLine: plain"; });
  ASSERT_LE(2u, lines.size());
  EXPECT_EQ("CmdLine: plain", lines[0]);
  EXPECT_EQ("A.ZIP [missing]", lines[1]);
}

// Needs no tmux and so does not use the fixture. The words go to the driver as separate arguments,
// without a shell, and therefore stay unquoted.
TEST(PlainOutput, FileGetsStatusLinesAndNoEscapes) {
  TempDir t;
  std::vector<std::string> argv = {k_driver};
  std::vector<std::string> steps = run_steps(t);
  argv.insert(argv.end(), steps.begin(), steps.end());
  testing_support::RunResult r = testing_support::run(argv);
  EXPECT_EQ(0, r.status);
  EXPECT_EQ(std::string::npos, r.out.find('\x1b'));
  // The description and the child's output are absent. The activity line is last because nothing
  // completes it before shut-down, though its first part was written before both status texts.
  EXPECT_EQ(
      "CmdLine: two.sh\n"
      "Exiting, processing complete.\n"
      "FOO.ZIP      [ZIP]      [OK]\n",
      r.out);
}

}  // namespace
