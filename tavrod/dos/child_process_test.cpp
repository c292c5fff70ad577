/*
 * Starts real child processes from small shell scripts in temporary directories and checks their
 * exit codes, output, signal state and time limits. Tests that need only a script body and perhaps
 * environment entries go through `run_script`, which gathers the terminal output through the
 * `data` and `tick` callbacks. The others build a `ChildCommand` themselves, to set a limit or to
 * run without a pseudo-terminal. Signal state and the shared terminal belong to the whole process,
 * so a test that alters our dispositions or mask has to undo it before the next one runs.
 */
#include "tavrod/dos/child_process.h"

#include "tavrod/dos/break_signal.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "tests/support/test_support.h"

namespace {

using testing_support::read_file;
using testing_support::set_mode;
using testing_support::TempDir;
using testing_support::write_file;

// Runs a shell script of its own on a pty and collects what it prints.
struct PtyRun {
  int code = -1;
  std::string out;
  int ticks = 0;
};

PtyRun run_script(const TempDir& t, const std::string& body, std::vector<std::string> env = {}) {
  std::string path = t / "child.sh";
  write_file(path, "#!/bin/sh\n" + body);
  set_mode(path, 0755);
  PtyRun run;
  dos::ChildOutput output;
  output.data = [&run](const char* data, size_t n) { run.out.append(data, n); };
  output.tick = [&run] { ++run.ticks; };
  // Differs from the default of 24 by 80, so a size that was not passed on shows in `stty size`.
  output.rows = 7;
  output.cols = 78;
  // The kernel puts the script's path in place of argv[0] for a `#!` file, so the script's "$@" is
  // just the last two words.
  dos::ChildCommand command{path, {"child.sh", "a b", "$HOME"}, env};
  run.code = dos::run_child_on_pty(command, output);
  return run;
}

TEST(ExitCode, SignalsAreReportedAsShellsDo) {
  EXPECT_EQ(0, dos::exit_code_of(0));
  // A wait status keeps the exit code in its second byte and the ending signal in the low seven
  // bits: 13 << 8 is exit 13, while a bare 9 is SIGKILL and gives 137.
  EXPECT_EQ(13, dos::exit_code_of(13 << 8));
  EXPECT_EQ(255, dos::exit_code_of(255 << 8));
  EXPECT_EQ(128 + SIGKILL, dos::exit_code_of(SIGKILL));
}

TEST(ChildOnPty, ArgumentsStayWholeAndOutputComesBack) {
  TempDir t;
  PtyRun run = run_script(t, "for a in \"$@\"; do echo \"[$a]\"; done\nexit 7\n");
  EXPECT_EQ(7, run.code);
  EXPECT_EQ("[a b]\r\n[$HOME]\r\n", run.out);  // no shell expanded anything
}

TEST(ChildOnPty, TerminalOfTheAreaSizeWithInputAtEndOfFile) {
  TempDir t;
  // No time limit is set here, so `cat` or `read` waiting for input would hang the test. `cat`
  // ends on /dev/null, and `read` ends because the terminal's VMIN and VTIME of 0 make an empty
  // read return at once.
  PtyRun run = run_script(t,
                          "stty size < /dev/tty\n"
                          "[ -t 1 ] && [ -t 2 ] && echo out-and-err-on-tty\n"
                          "[ -t 0 ] || echo input-not-tty\n"
                          "cat; echo stdin-done\n"
                          "read x < /dev/tty; echo tty-done\n");
  EXPECT_EQ(0, run.code);
  EXPECT_EQ("7 78\r\nout-and-err-on-tty\r\ninput-not-tty\r\nstdin-done\r\ntty-done\r\n", run.out);
}

// The terminal is shared by the children in turn: what one child changes
// (line ends, echo, its size) is put back before the next one starts.
TEST(ChildOnPty, NextChildGetsTheTerminalAsItWas) {
  TempDir t;
  PtyRun first = run_script(t, "stty -onlcr -echo rows 3 cols 5 < /dev/tty\necho changed\n");
  EXPECT_EQ(0, first.code);
  // With onlcr off the newline arrives bare, which proves that the first child really changed the
  // terminal.
  EXPECT_EQ("changed\n", first.out);
  PtyRun next = run_script(t, "stty size < /dev/tty\nstty -a < /dev/tty | grep -o -- ' -*onlcr' \n");
  EXPECT_EQ(0, next.code);
  // The pattern also matches a leading minus, so a setting left off would print " -onlcr" and fail
  // here.
  EXPECT_EQ("7 78\r\n onlcr\r\n", next.out);
}

TEST(ChildOnPty, EnvironmentEntriesReplaceOurs) {
  TempDir t;
  setenv("LC_ALL", "de_DE.UTF-8", 1);
  setenv("TAVROD_TEST_KEPT", "kept", 1);
  PtyRun run = run_script(t, "echo \"$LC_ALL $TAVROD_TEST_KEPT\"\n", {"LC_ALL=C"});
  unsetenv("LC_ALL");
  unsetenv("TAVROD_TEST_KEPT");
  EXPECT_EQ("C kept\r\n", run.out);
}

TEST(ChildOnPty, OnlyTheStandardDescriptorsAreInherited) {
  TempDir t;
  // fopen without "e" leaves the descriptor open across an exec, so only the closing done in the
  // child keeps it out of the listing.
  std::unique_ptr<FILE, int (*)(FILE*)> held(fopen((t / "held").c_str(), "w"), fclose);
  ASSERT_NE(nullptr, held.get());
  PtyRun run = run_script(t, "ls -l /proc/$$/fd\n");
  EXPECT_NE(std::string::npos, run.out.find("/dev/null")) << run.out;
  EXPECT_EQ(std::string::npos, run.out.find("held")) << run.out;
  EXPECT_EQ(std::string::npos, run.out.find("pipe:")) << run.out;
}

TEST(ChildOnPty, SignalGivesOneTwentyEightPlus) {
  TempDir t;
  // The `sleep` is reached only if SIGTERM did not end the shell; the expected code is 128 + 15 =
  // 143.
  EXPECT_EQ(128 + SIGTERM, run_script(t, "kill -TERM $$\nsleep 5\n").code);
}

TEST(ChildOnPty, ChildThatClosesItsOutputFirstIsNotHungUp) {
  TempDir t;
  // As coreutils do at exit, only slower: no SIGHUP may reach it meanwhile.
  PtyRun run = run_script(t, "echo bye\nexec >&- 2>&-\nsleep 0.3\nexit 5\n");
  // A hangup during the sleep would give 129 (128 + SIGHUP) instead of 5.
  EXPECT_EQ(5, run.code);
  EXPECT_EQ("bye\r\n", run.out);
}

TEST(ChildOnPty, GrandchildHoldingTheTerminalDoesNotHoldUsUp) {
  TempDir t;
  // The ignored SIGHUP passes on to the background `sleep`, which therefore outlives its session
  // leader and keeps the terminal open. No end of file comes, so the exit code has to come from
  // the WNOHANG check made at each tick.
  PtyRun run = run_script(
      t, "trap '' HUP\nsleep 60 &\necho $! > " + t / "pid" + "\necho parent-done\nexit 3\n");
  EXPECT_EQ(3, run.code);
  EXPECT_EQ("parent-done\r\n", run.out);
  std::string pid = read_file(t / "pid");
  // Otherwise the `sleep` would outlive the test; stoi stops at the newline after the number.
  kill(std::stoi(pid), SIGKILL);
}

TEST(ChildOnPty, TicksWhileTheChildRuns) {
  TempDir t;
  PtyRun run = run_script(t, "sleep 1\n");
  EXPECT_EQ(0, run.code);
  // At the default 40 ms about 25 ticks fit into the second; asking for two leaves room for a
  // loaded machine.
  EXPECT_GE(run.ticks, 2);
}

TEST(ChildStart, FailedExecGivesMinusOne) {
  TempDir t;
  // Executable but without a `#!` line: execve refuses it with ENOEXEC, where a shell or execvp
  // would go on to run it as a script.
  write_file(t / "no-interpreter", "echo this is no program\n");
  set_mode(t / "no-interpreter", 0755);
  dos::ChildOutput output;
  output.data = [](const char*, size_t) {};
  output.tick = [] {};
  for (const std::string& program : {t / "missing", t / "no-interpreter", t.path}) {
    dos::ChildCommand command{program, {"x"}, {}};
    EXPECT_EQ(-1, dos::run_child_on_pty(command, output)) << program;
    EXPECT_EQ(-1, dos::run_child_on_terminal(command)) << program;
  }
}

void note_signal(int) {}

// A child starts clean whatever we have done to our signals: nothing
// ignored or blocked is passed on, and it leads a session of its own.
TEST(ChildStart, SignalsAtTheirDefaultAndASessionOfItsOwn) {
  TempDir t;
  const std::string report = t / "report";
  // The sixth field of stat is the session id, equal to the pid in a session leader. The final
  // `exec` keeps the shell's ignored and blocked signals, so grep's own /proc/self/status shows
  // what the child was started with.
  write_file(t / "child.sh",
             "#!/bin/sh\nread -r a b c d e sid rest < /proc/$$/stat\n"
             "[ \"$sid\" = $$ ] && echo own-session > " + report + "\n"
             "exec grep -E '^Sig(Ign|Blk)' /proc/self/status >> " + report + "\n");
  set_mode(t / "child.sh", 0755);
  struct sigaction old_xfsz, old_pipe;
  sigaction(SIGXFSZ, nullptr, &old_xfsz);
  sigaction(SIGPIPE, nullptr, &old_pipe);
  dos::install_break_handler(note_signal);
  dos::ignore_write_signals();
  sigset_t blocked, old_mask;
  // SIGUSR2 is not among the signals that the break functions touch, so only the child's start can
  // unblock it.
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGUSR2);
  sigprocmask(SIG_BLOCK, &blocked, &old_mask);
  const std::string expected =
      "own-session\nSigBlk:\t0000000000000000\nSigIgn:\t0000000000000000\n";
  dos::ChildCommand command{t / "child.sh", {"child.sh"}, {}};
  EXPECT_EQ(0, dos::run_child_on_terminal(command));
  EXPECT_EQ(expected, read_file(report));
  // Without this, a second child that never ran would pass on the first one's report.
  unlink(report.c_str());
  dos::ChildOutput output;
  output.data = [](const char*, size_t) {};
  output.tick = [] {};
  EXPECT_EQ(0, dos::run_child_on_pty(command, output));
  EXPECT_EQ(expected, read_file(report));
  sigprocmask(SIG_SETMASK, &old_mask, nullptr);
  dos::reset_break_signals();
  sigaction(SIGXFSZ, &old_xfsz, nullptr);
  sigaction(SIGPIPE, &old_pipe, nullptr);
}

/// True when `pid` runs no more (gone, or a zombie that init has not reaped).
bool ended(const std::string& pid_file) {
  std::string pid = read_file(pid_file);
  std::string stat = read_file("/proc/" + pid.substr(0, pid.find('\n')) + "/stat");
  // The command name stands in parentheses and may itself hold spaces or a ')', so the state
  // letter is looked for after the last one, as in "123 (sleep) Z 1".
  size_t paren = stat.rfind(')');
  return stat.empty() || (paren != std::string::npos && stat.compare(paren, 3, ") Z") == 0);
}

TEST(ChildTimeLimit, TheWholeSessionEndsAtTheLimit) {
  struct Case {
    const char* name;
    const char* body;
    int code;
    bool on_pty;
  };
  // An ignored SIGTERM is inherited by the `sleep` commands too, so those cases end only with the
  // SIGKILL after the grace time: 137 rather than 143.
  const Case cases[] = {
      {"ends on SIGTERM", "sleep 60\n", 128 + SIGTERM, true},
      {"ignores SIGTERM", "trap '' TERM\nwhile :; do sleep 1; done\n", 128 + SIGKILL, true},
      {"has closed its output", "exec >/dev/null 2>&1\nsleep 60\n", 128 + SIGTERM, true},
      {"on our terminal", "trap '' TERM\nsleep 60\n", 128 + SIGKILL, false},
  };
  for (const Case& c : cases) {
    TempDir t;
    // Receives the background job's pid. The script waits until the file has content before it
    // goes on to the case's body, so `ended` has a pid to look up.
    std::string job = t / "job";
    // A job in a process group of its own, as a shell with job control
    // makes (on a terminal; without one it stays in ours).
    std::string body = "sh -c 'set -m; sleep 60 & echo $! > " + job + "; wait' 2>/dev/null &\n" +
                       "while [ ! -s " + job + " ]; do sleep 0.05; done\n" + c.body;
    write_file(t / "child.sh", "#!/bin/sh\n" + body);
    set_mode(t / "child.sh", 0755);
    dos::ChildCommand command{t / "child.sh", {"child.sh"}, {}};
    command.timeout_seconds = 1;
    command.grace_ms = 300;
    bool timed_out = false;
    double start = testing_support::now_seconds();
    int code;
    if (c.on_pty) {
      dos::ChildOutput output;
      output.data = [](const char*, size_t) {};
      output.tick = [] {};
      code = dos::run_child_on_pty(command, output, &timed_out);
    } else {
      code = dos::run_child_on_terminal(command, &timed_out);
    }
    EXPECT_EQ(c.code, code) << c.name;
    EXPECT_TRUE(timed_out) << c.name;
    // The limit plus grace is due after 1.3 seconds and the sleeps last 60, so 10 seconds tells a
    // child that was stopped from one that was waited out.
    EXPECT_LT(testing_support::now_seconds() - start, 10) << c.name;
    // Where the job has its own process group, a signal to the child's group alone would miss it.
    EXPECT_TRUE(ended(job)) << c.name;
  }
}

TEST(ChildTimeLimit, AChildWithinItsLimitIsLeftAlone) {
  TempDir t;
  write_file(t / "child.sh", "#!/bin/sh\nsleep 0.2\necho done\nexit 4\n");
  set_mode(t / "child.sh", 0755);
  dos::ChildCommand command{t / "child.sh", {"child.sh"}, {}};
  command.timeout_seconds = 30;
  std::string out;
  dos::ChildOutput output;
  output.data = [&out](const char* data, size_t n) { out.append(data, n); };
  output.tick = [] {};
  // Starts as true, so the check below passes only if the call itself cleared it.
  bool timed_out = true;
  EXPECT_EQ(4, dos::run_child_on_pty(command, output, &timed_out));
  EXPECT_FALSE(timed_out);
  EXPECT_EQ("done\r\n", out);
}

TEST(ChildOnTerminal, WaitsAndReportsTheExitCode) {
  TempDir t;
  // Exit 1 would mean that standard input was a terminal; reaching 12 also shows that `cat` met
  // end of file.
  write_file(t / "child.sh", "#!/bin/sh\n[ -t 0 ] && exit 1\ncat\nexit 12\n");
  set_mode(t / "child.sh", 0755);
  dos::ChildCommand command{t / "child.sh", {"child.sh"}, {}};
  EXPECT_EQ(12, dos::run_child_on_terminal(command));
}

}  // namespace
