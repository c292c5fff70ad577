#include "tavrod/dos/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>

#include "tavrod/dos/break_signal.h"
#include "tavrod/dos/session_limit.h"

extern char** environ;

namespace dos {
namespace {

const long k_drain_limit_ms = 1000;

int g_start_error = 0;  // why the last start failed, or 0
const int k_drain_quiet_ms = 50;

// Everything the child needs, built before it starts: it only makes
// system calls.
struct Prepared {
  std::vector<char*> argv;
  std::vector<char*> envp;
  const char* program = nullptr;
};

std::string env_name(const std::string& entry) { return entry.substr(0, entry.find('=')); }

/// A child's environment: ours with the command's entries put in. Every
/// child of a run gets the same, so it is built once and kept while the
/// entries and our environment stay what they were.
struct ChildEnvironment {
  std::vector<std::string> changes;
  char** ours = nullptr;
  std::vector<std::string> strings;
  std::vector<char*> envp;
};

const std::vector<char*>& environment_for(const std::vector<std::string>& changes) {
  static ChildEnvironment env;
  if (!env.envp.empty() && env.changes == changes && env.ours == environ) {
    return env.envp;
  }
  env = ChildEnvironment();
  env.changes = changes;
  env.ours = environ;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    std::string entry = *e;
    bool replaced = false;
    for (const std::string& set : changes) {
      replaced = replaced || env_name(set) == env_name(entry);
    }
    if (!replaced) {
      env.strings.push_back(entry);
    }
  }
  env.strings.insert(env.strings.end(), changes.begin(), changes.end());
  for (std::string& entry : env.strings) {
    env.envp.push_back(&entry[0]);
  }
  env.envp.push_back(nullptr);
  return env.envp;
}

void prepare(const ChildCommand& command, Prepared* p) {
  for (const std::string& word : command.argv) {
    p->argv.push_back(const_cast<char*>(word.c_str()));
  }
  p->argv.push_back(nullptr);
  p->program = command.program.c_str();
  if (command.env.empty()) {
    return;  // ours as it is: `envp` stays empty
  }
  p->envp = environment_for(command.env);
}

// The child's terminal gives end of file at once, as its standard input
// does: a program that asks through /dev/tty gets no answer, not a hang.
// Read once from a first terminal and given to every new one as it is made.
const struct termios* terminal_settings() {
  static struct termios t;
  static bool read = false;
  if (!read) {
    int master, slave;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
      return nullptr;
    }
    bool ok = tcgetattr(slave, &t) == 0;
    close(slave);
    close(master);
    if (!ok) {
      return nullptr;
    }
    t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    read = true;
  }
  return &t;
}

// Signal sets as the kernel takes them, and a kernel sigaction whose
// handler (its first field) is SIG_DFL, with no flags.
const long k_sigset_bytes = (NSIG - 1) / 8;
const long k_default_action[8] = {0, 0, 0, 0, 0, 0, 0, 0};

/// The signals a child must put back to their default before it may run
/// on: those with a handler of ours (it would run in the child, on our
/// memory) and those ignored (nohup, a BBS event runner, our SIGXFSZ),
/// which an exec passes on. Reading all of them costs more than the rest
/// of a start, so they are read again only after a change.
const std::vector<int>& signals_to_reset() {
  static std::vector<int> list;
  static int read_at = -1;
  if (read_at != signal_changes()) {
    read_at = signal_changes();
    list.clear();
    // Asked of the kernel: glibc hides its own two real-time signals, which
    // an earlier posix_spawn may have left ignored for us.
    for (int sig = 1; sig < NSIG; ++sig) {
      long action[8] = {0, 0, 0, 0, 0, 0, 0, 0};
      if (sig != SIGKILL && sig != SIGSTOP &&
          syscall(SYS_rt_sigaction, sig, nullptr, action, k_sigset_bytes) == 0 && action[0] != 0) {
        list.push_back(sig);
      }
    }
  }
  return list;
}

/// What the child reads and the one thing it writes back. It runs on our
/// memory while we are held (as vfork does), so nothing is copied, and it
/// sets only the signals it has to instead of every one as posix_spawn
/// does: that loop cost more than the rest of a start.
struct StartArgs {
  const char* tty;  // or null: standard output stays ours
  const int* reset;
  size_t reset_count;
  const char* program;
  char* const* argv;
  char* const* envp;
  int error;
};

// Raw system calls only: no library state may change under the waiting
// parent, and no sanitizer hook may run on this stack.
__attribute__((no_sanitize_address)) long sys(long n, long a = 0, long b = 0, long c = 0,
                                              long d = 0) {
  return syscall(n, a, b, c, d);
}

__attribute__((no_sanitize_address)) int child_start(void* raw) {
  StartArgs* a = static_cast<StartArgs*>(raw);
  for (size_t i = 0; i < a->reset_count; ++i) {
    sys(SYS_rt_sigaction, a->reset[i], reinterpret_cast<long>(k_default_action), 0,
        k_sigset_bytes);
  }
  long fd = 0;
  bool ok = sys(SYS_setsid) >= 0;
  if (ok && a->tty != nullptr) {
    // Opened after the new session began: it becomes the controlling terminal.
    fd = sys(SYS_openat, AT_FDCWD, reinterpret_cast<long>(a->tty), O_RDWR);
    ok = fd >= 0 && (fd == 1 || (sys(SYS_dup3, fd, 1, 0) == 1 && sys(SYS_close, fd) == 0));
  }
  ok = ok && sys(SYS_dup3, 1, 2, 0) == 2;
  if (ok) {
    fd = sys(SYS_openat, AT_FDCWD, reinterpret_cast<long>("/dev/null"), O_RDONLY);
    ok = fd >= 0 && (fd == 0 || (sys(SYS_dup3, fd, 0, 0) == 0 && sys(SYS_close, fd) == 0));
  }
  if (ok && sys(SYS_close_range, 3, ~0U, 0) != 0) {
    for (long n = 3; n < 1024; ++n) {
      sys(SYS_close, n);
    }
  }
  long none = 0;
  if (ok && sys(SYS_rt_sigprocmask, SIG_SETMASK, reinterpret_cast<long>(&none), 0,
                k_sigset_bytes) == 0) {
    sys(SYS_execve, reinterpret_cast<long>(a->program), reinterpret_cast<long>(a->argv),
        reinterpret_cast<long>(a->envp));
  }
  a->error = errno != 0 ? errno : EINVAL;
  sys(SYS_exit_group, 127);
  return 127;
}

/// Starts the child and returns its pid once it has exec'd, or -1. It gets
/// its own session, every signal at its default and none blocked, standard
/// input from /dev/null, standard output on `tty` (or ours when it is
/// null) and as standard error, no descriptor of ours beyond 2.
pid_t spawn(const char* tty, const char* program, char* const* argv, char* const* envp) {
  // The child's stack while it runs on our memory; one start at a time.
  static char stack[64 * 1024] __attribute__((aligned(64)));
  const std::vector<int>& reset = signals_to_reset();
  StartArgs a = {tty,
                 reset.data(),
                 reset.size(),
                 program,
                 argv,
                 envp,
                 0};
  sigset_t all, old;
  sigfillset(&all);
  // Nothing of ours may run in the child before its handlers are reset.
  pthread_sigmask(SIG_SETMASK, &all, &old);
  int saved = errno;
  errno = 0;
  pid_t pid = clone(child_start, stack + sizeof stack, CLONE_VM | CLONE_VFORK | SIGCHLD, &a);
  g_start_error = pid < 0 ? errno : a.error;
  errno = saved;
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  if (pid > 0 && a.error != 0) {
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return -1;
  }
  return pid;
}

int wait_for(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      return -1;
    }
  }
  return exit_code_of(status);
}

/// Waits for the child, ending its session when the limit is due. The
/// child's pidfd wakes us as it ends, so a limit costs no polling delay.
int wait_limited(pid_t pid, SessionLimit* limit) {
  if (session_limit_wait_ms(*limit) < 0) {
    return wait_for(pid);
  }
  int pidfd = -1;
  int code = -1;
  for (;;) {
    int status = 0;
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) {
      code = exit_code_of(status);
      break;
    }
    if (r < 0 && errno != EINTR) {
      break;
    }
    // Most children are gone by the first look; only a live one needs it.
    if (pidfd < 0) {
      pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    }
    int left = session_limit_wait_ms(*limit);
    if (left < 0) {
      code = wait_for(pid);
      break;
    }
    if (pidfd >= 0) {
      struct pollfd p = {pidfd, POLLIN, 0};
      poll(&p, 1, left);
    } else {
      struct timespec nap = {0, 10L * 1000 * 1000};
      nanosleep(&nap, nullptr);
    }
    session_limit_check(limit);
  }
  if (pidfd >= 0) {
    close(pidfd);
  }
  return code;
}

// After the child has ended: read what is still coming for a short while,
// but never wait on a grandchild that keeps writing.
void drain(int master, const ChildOutput& output, char* buf, size_t size) {
  long start = monotonic_ms();
  while (monotonic_ms() - start < k_drain_limit_ms) {
    struct pollfd p = {master, POLLIN, 0};
    int r = poll(&p, 1, k_drain_quiet_ms);
    if (r < 0 && errno == EINTR) {
      continue;
    }
    if (r <= 0) {
      return;
    }
    ssize_t n = read(master, buf, size);
    if (n > 0) {
      output.data(buf, static_cast<size_t>(n));
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      return;
    }
  }
}

// Reads the terminal until it is closed (EIO) or the child is seen to have
// ended. Returns the exit code when the child was reaped here, else -2.
int pump_output(int master, pid_t pid, const ChildOutput& output, SessionLimit* limit) {
  static char buf[65536];
  long last_tick = monotonic_ms();
  for (;;) {
    struct pollfd p = {master, POLLIN, 0};
    int wait_ms = output.tick_ms;
    int left = session_limit_wait_ms(*limit);
    if (left >= 0 && left < wait_ms) {
      wait_ms = left;
    }
    int r = poll(&p, 1, wait_ms);
    session_limit_check(limit);
    // Closed with nothing left to read: a read would only say so again.
    if (r > 0 && (p.revents & POLLHUP) != 0 && (p.revents & POLLIN) == 0) {
      return -2;
    }
    if (r > 0) {
      ssize_t n = read(master, buf, sizeof buf);
      if (n > 0) {
        output.data(buf, static_cast<size_t>(n));
      } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        return -2;  // the last writer has closed the terminal
      }
    } else if (r < 0 && errno != EINTR) {
      return -2;
    }
    if (monotonic_ms() - last_tick >= output.tick_ms) {
      last_tick = monotonic_ms();
      output.tick();
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) {
        drain(master, output, buf, sizeof buf);
        return exit_code_of(status);
      }
    }
  }
}

/// The pseudo-terminal the children write to. Making one costs more than
/// starting a small program, so one serves every child in turn: each opens
/// it anew as its controlling terminal, and the master gives end of file
/// when the child and all it started have closed it. A terminal that a
/// child's child still holds is given up, so that nothing it writes later
/// lands among the next child's output.
struct SharedPty {
  int master = -1;
  std::string slave_name;
  struct winsize size = {};
};

SharedPty g_pty;

void drop_pty() {
  if (g_pty.master >= 0) {
    close(g_pty.master);
    g_pty.master = -1;
  }
}

bool same_settings(const struct termios& a, const struct termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
         cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

/// The terminal ready for the next child: made on first use, else put back
/// to our settings (a child may have changed them) and to `size`.
bool pty_ready(const struct winsize* size) {
  const struct termios* settings = terminal_settings();
  if (settings == nullptr) {
    return false;
  }
  if (g_pty.master >= 0) {
    // Set through the master, which acts on the terminal's other side:
    // opening the other side for it costs as much as starting a child.
    // Only what a child changed is put back.
    struct termios now;
    bool same = tcgetattr(g_pty.master, &now) == 0 && same_settings(now, *settings);
    if ((same || tcsetattr(g_pty.master, TCSANOW, settings) == 0) &&
        ioctl(g_pty.master, TIOCSWINSZ, size) == 0) {
      return true;
    }
    drop_pty();
  }
  char name[256];
  int master = -1, slave = -1;
  if (openpty(&master, &slave, name, settings, size) != 0) {
    return false;
  }
  close(slave);
  fcntl(master, F_SETFD, FD_CLOEXEC);
  fcntl(master, F_SETFL, O_RDWR | O_NONBLOCK);
  g_pty.master = master;
  g_pty.slave_name = name;
  g_pty.size = *size;
  return true;
}

/// A SIGCHLD ignored by what started us (a BBS event runner may pass one
/// on through its exec) makes the kernel reap every child by itself: each
/// wait would fail and a good program would look as if it had not run.
void keep_exit_statuses() {
  static bool checked = false;
  if (checked) {
    return;
  }
  checked = true;
  struct sigaction now;
  if (sigaction(SIGCHLD, nullptr, &now) == 0 && now.sa_handler == SIG_IGN) {
    put_child_signal_back();
  }
}

// Starts the program (on the shared pty, sized `size`, when `on_pty`, as
// its controlling terminal: opened by name after the new session began).
// Returns the child's pid once the exec has succeeded, or -1.
pid_t start_child(const ChildCommand& command, const struct winsize* size, bool on_pty) {
  keep_exit_statuses();
  Prepared p;
  prepare(command, &p);
  if (on_pty && !pty_ready(size)) {
    g_start_error = errno != 0 ? errno : EIO;
    return -1;
  }
  return spawn(on_pty ? g_pty.slave_name.c_str() : nullptr, p.program, p.argv.data(),
               p.envp.empty() ? environ : p.envp.data());
}

}  // namespace

int exit_code_of(int wait_status) {
  if (WIFEXITED(wait_status)) {
    return WEXITSTATUS(wait_status);
  }
  if (WIFSIGNALED(wait_status)) {
    return 128 + WTERMSIG(wait_status);
  }
  return -1;
}

int run_child_on_pty(const ChildCommand& command, const ChildOutput& output, bool* timed_out) {
  if (timed_out != nullptr) {
    *timed_out = false;
  }
  struct winsize size = {};
  size.ws_row = static_cast<unsigned short>(output.rows);
  size.ws_col = static_cast<unsigned short>(output.cols);
  pid_t pid = start_child(command, &size, true);
  if (pid < 0) {
    return -1;
  }
  SessionLimit limit = session_limit_start(pid, command.timeout_seconds, command.grace_ms);
  int code = pump_output(g_pty.master, pid, output, &limit);
  if (code == -2) {
    // Every writer has closed the terminal: the child is reaped here, and
    // the terminal serves the next one. It is never closed under a child on
    // its way out, so a program that closes its output before it exits
    // (coreutils do) gets no hangup.
    code = wait_limited(pid, &limit);
  } else {
    // The child has ended but something it started still holds the terminal.
    drop_pty();
  }
  if (timed_out != nullptr) {
    *timed_out = session_limit_reached(limit);
  }
  return code;
}

int run_child_on_terminal(const ChildCommand& command, bool* timed_out) {
  if (timed_out != nullptr) {
    *timed_out = false;
  }
  pid_t pid = start_child(command, nullptr, false);
  if (pid < 0) {
    return -1;
  }
  SessionLimit limit = session_limit_start(pid, command.timeout_seconds, command.grace_ms);
  int code = wait_limited(pid, &limit);
  if (timed_out != nullptr) {
    *timed_out = session_limit_reached(limit);
  }
  return code;
}

int last_start_error() { return g_start_error; }

void sleep_seconds(int seconds) {
  struct timespec left = {seconds, 0};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

}  // namespace dos
