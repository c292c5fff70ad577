/*
 * Runs small shell scripts through run_program and checks the exit code and the text that lands in
 * the box of a 25-row screen model. Rows are counted from one here, so the inside of the box is
 * rows 17 to 23, and the first program's output starts on row 18. Each screen test opens the model
 * afresh, which makes fixed row numbers possible. The word splitting is checked apart, on a table
 * of commands without a screen.
 */
#include "tavrod/tools/launcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "tavrod/console/console_output.h"
#include "tavrod/console/cp437.h"
#include "tavrod/console/screen_model.h"
#include "tavrod/console/status_screen.h"
#include "tavrod/dos/break_signal.h"
#include "tavrod/dos/host_path.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::file_exists;
using testing_support::read_file;
using testing_support::set_mode;
using testing_support::TempDir;
using testing_support::write_file;

// The status screen on the model (no terminal), and scripts in a
// temporary directory.
class Launcher : public testing::Test {
 protected:
  void SetUp() override {
    console_open_model(25, nullptr);
    draw_status_screen();
  }
  std::string script(const std::string& name, const std::string& body) {
    std::string path = t_ / name;
    write_file(path, "#!/bin/sh\n" + body);
    set_mode(path, 0755);
    return path;
  }
  // The inside of the Executable History box on one row, blanks at the end dropped.
  static std::string row(int r) {
    // The frame is cut off while one byte is still one cell, since a CP437 character can take
    // several bytes in UTF-8.
    std::string text = cp437_to_utf8(screen_row_text(r).substr(1, 78));
    // On a blank row find_last_not_of gives npos, and adding one wraps to 0, so the result is
    // empty.
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }
  TempDir t_;
};

TEST(SplitCommand, BlanksAndTabsSeparateALineFeedEnds) {
  struct Case {
    std::string command;
    std::vector<std::string> words;
  };
  const Case cases[] = {
      {"PKUNZIP.EXE  -d -o   C:\\UP\\A.ZIP C:\\WORK\\",
       {"PKUNZIP.EXE", "-d", "-o", "C:\\UP\\A.ZIP", "C:\\WORK\\"}},
      {"ARJ\tx\t\t-y  A.ARJ", {"ARJ", "x", "-y", "A.ARJ"}},
      {"SCAN.EXE C:\\WORK\\\nDEL *.*", {"SCAN.EXE", "C:\\WORK\\"}},
      {"  lead and trail  ", {"lead", "and", "trail"}},
      {"unzip /srv/my files/a.zip", {"unzip", "/srv/my", "files/a.zip"}},
      {"\"quoted word\"", {"\"quoted", "word\""}},
      {"", {}},
      {" \t ", {}},
      {"\nECHO hidden", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.words, split_command(c.command)) << c.command;
  }
}

TEST_F(Launcher, OutputLandsOnRowsOfTheCaptureArea) {
  std::string s = script("two.sh", "printf 'one\\r\\n'\nprintf 'two\\r\\n'\n");
  EXPECT_EQ(0, run_program(s, false));
  EXPECT_EQ("", row(17));
  EXPECT_EQ("one", row(18));
  EXPECT_EQ("two", row(19));
  EXPECT_EQ(0x2F, screen_cell(2, 18).attr);
  // The next program follows on the next row.
  EXPECT_EQ(0, run_program(script("three.sh", "echo three\n"), false));
  // The two lines left the cursor on row 20 and a run starts one row further down, so row 20 stays
  // blank.
  EXPECT_EQ("three", row(21));
}

TEST_F(Launcher, ExitCodesPassThrough) {
  struct Case {
    std::string body;
    int code;
  };
  // A script that signals itself ends by that signal: SIGKILL is 9 and gives 137, SIGTERM is 15
  // and gives 143.
  const Case cases[] = {
      {"exit 0\n", 0},
      {"exit 13\n", 13},
      {"exit 255\n", 255},
      {"kill -KILL $$\n", 128 + SIGKILL},
      {"kill -TERM $$\nsleep 5\n", 128 + SIGTERM},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.code, run_program(script("code.sh", c.body), false)) << c.body;
  }
}

TEST_F(Launcher, ProgramsThatCannotStartGiveMinusOne) {
  write_file(t_ / "plain.txt", "not a program\n");
  // Executable, so that the start fails on the content and not on the permission.
  set_mode(t_ / "plain.txt", 0755);
  std::string marker = t_ / "ran";
  std::string s = script("marker.sh", "touch " + marker + "\n");
  std::string too_many = s;
  // The script and 34 arguments make 35 words, one above the limit.
  for (int i = 0; i < 34; ++i) {
    too_many += " w";
  }
  EXPECT_EQ(-1, run_program(t_ / "missing.sh", false));
  EXPECT_EQ(-1, run_program("NOSUCHPROGRAM.EXE a b", false));
  EXPECT_EQ(-1, run_program(t_ / "plain.txt", false));  // no interpreter, and no shell either
  EXPECT_EQ(-1, run_program("", false));
  EXPECT_EQ(-1, run_program("   \t", false));
  EXPECT_EQ(-1, run_program(too_many, false));
  // Checked before the good run below, so a marker here would mean that the overlong command had
  // run cut short.
  EXPECT_FALSE(file_exists(marker));
  EXPECT_EQ(0, run_program(too_many.substr(0, too_many.size() - 2), false));  // 34 words
  EXPECT_TRUE(file_exists(marker));
}

TEST_F(Launcher, LongCommandsRunWholeOnlyTheSystemRefuses) {
  std::string s = script("long.sh", "[ ${#1} -eq 100000 ] && [ ${#2} -eq 100000 ]\n");
  // Linux takes at most 131072 bytes for one argument with 4 KiB pages, so 100000 passes, even
  // twice, and 200000 does not. The script compares lengths, so a shortened argument would give a
  // nonzero code.
  std::string word(100000, 'w');
  EXPECT_EQ(0, run_program(s + " " + word + " " + word, false));
  // One word above the kernel's limit for a single argument: E2BIG.
  EXPECT_EQ(-1, run_program(s + " " + std::string(200000, 'w'), false));
}

TEST_F(Launcher, NoShellInterpretsTheCommand) {
  // The brackets show where each argument begins and ends; a shell would have expanded $HOME and
  // the star and cut the command at the semicolon.
  std::string s = script("args.sh", "for a in \"$@\"; do echo \"[$a]\"; done\n");
  EXPECT_EQ(0, run_program(s + " $HOME * a;b `x` 'q'", false));
  EXPECT_EQ("[$HOME]", row(18));
  EXPECT_EQ("[*]", row(19));
  EXPECT_EQ("[a;b]", row(20));
  EXPECT_EQ("[`x`]", row(21));
  EXPECT_EQ("['q']", row(22));
}

TEST_F(Launcher, ChildrenRunWithTheCLocaleAndInputAtEnd) {
  // Both cat, on standard input, and read, on the terminal, must meet the end of input at once, or
  // timeout ends the script with 124.
  std::string s = script("env.sh",
                         "echo \"locale=$LC_ALL\"\n"
                         "cat\n"
                         "read answer </dev/tty\n"
                         "echo \"answer=$answer\"\n");
  // timeout ends a child that would wait for input, so a fault fails the test.
  EXPECT_EQ(0, run_program("timeout 60 " + s, false));
  EXPECT_EQ("locale=C", row(18));
  EXPECT_EQ("answer=", row(19));
}

TEST_F(Launcher, EscapeSequencesAreNotDrawn) {
  // Colours, clear, cursor home and the window title are dropped without moving the output, so
  // plain follows red on the same row.
  std::string s = script("ansi.sh",
                         "printf '\\033[1;31mred\\033[0m \\033[2J\\033[Hplain\\r\\n'\n"
                         "printf '\\033]0;title\\007ok\\r\\n'\n");
  EXPECT_EQ(0, run_program(s, false));
  EXPECT_EQ("red plain", row(18));
  EXPECT_EQ("ok", row(19));
}

TEST_F(Launcher, EveryLineOfAChattyChildArrives) {
  EXPECT_EQ(0, run_program("seq 1 20000", false));
  // After the last line end the cursor stands on an empty last row.
  EXPECT_EQ("19995", row(17));
  EXPECT_EQ("20000", row(22));
  EXPECT_EQ("", row(23));
}

TEST_F(Launcher, DosNamesFindAdaptersThenPath) {
  std::string libexec = t_ / "libexec";
  std::string bin = t_ / "bin";
  testing_support::make_dirs(libexec);
  testing_support::make_dirs(bin);
  write_file(libexec + "/kestrivo", "#!/bin/sh\necho adapter \"$@\"\n");
  set_mode(libexec + "/kestrivo", 0755);
  write_file(bin + "/pkunzip", "#!/bin/sh\necho on path\n");
  set_mode(bin + "/pkunzip", 0755);
  std::string old_path = std::getenv("PATH");
  const char* old_libexec = std::getenv("TAVROD_LIBEXEC");
  // Copied, because setenv may invalidate the text that getenv pointed to.
  std::string saved_libexec = old_libexec ? old_libexec : "";
  setenv("TAVROD_LIBEXEC", libexec.c_str(), 1);
  setenv("PATH", (bin + ":" + old_path).c_str(), 1);
  int adapter = run_program("KESTRIVO.EXE GIFTEST A.GIF", false);
  int on_path = run_program("PKUNZIP.EXE -d", false);
  setenv("PATH", old_path.c_str(), 1);
  if (old_libexec != nullptr) {
    setenv("TAVROD_LIBEXEC", saved_libexec.c_str(), 1);
  } else {
    unsetenv("TAVROD_LIBEXEC");
  }
  EXPECT_EQ(0, adapter);
  EXPECT_EQ(0, on_path);
  EXPECT_EQ("adapter GIFTEST A.GIF", row(18));
  EXPECT_EQ("on path", row(20));
}

TEST_F(Launcher, GrandchildKeepingTheTerminalDoesNotHang) {
  // The sleep ignores the hangup and holds the terminal open for 60 seconds; a run that waited for
  // the terminal to close would break the limit of 30.
  std::string s =
      script("daemon.sh", "trap '' HUP\nsleep 60 &\necho $! > " + t_ / "pid" + "\necho started\n");
  time_t start = time(nullptr);
  EXPECT_EQ(0, run_program(s, false));
  EXPECT_LT(time(nullptr) - start, 30);
  EXPECT_EQ("started", row(18));
  kill(std::stoi(read_file(t_ / "pid")), SIGKILL);
}

std::atomic<bool> g_break_seen(false);
void on_break(int) {
  dos::reset_break_signals();
  g_break_seen.store(true);
}

TEST_F(Launcher, BreakDuringAChildDoesNotCutItShort) {
  dos::install_break_handler(on_break);
  // $PPID is the test process, so the break arrives while the child still runs; code 4 and the
  // last line show that it ran to its end.
  std::string s = script("break.sh", "kill -INT $PPID\nsleep 1\necho survived\nexit 4\n");
  EXPECT_EQ(4, run_program(s, false));
  dos::reset_break_signals();
  EXPECT_TRUE(g_break_seen.load());
  EXPECT_EQ("survived", row(18));
}

TEST_F(Launcher, FullScreenWithoutTerminalRunsInTheBox) {
  std::string s = script("uc.sh", "echo unpacked\nexit 2\n");
  EXPECT_EQ(2, run_program(s, true));
  EXPECT_EQ("unpacked", row(18));
}

}  // namespace
