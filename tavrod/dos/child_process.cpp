#include "tavrod/dos/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <memory>

extern char** environ;

namespace dos {
namespace {

const long k_drain_limit_ms = 1000;
const int k_drain_quiet_ms = 50;

// Everything the child needs, built before the fork: after it only
// async-signal-safe calls are made.
struct Prepared {
  std::vector<std::string> env_strings;
  std::vector<char*> argv;
  std::vector<char*> envp;
  const char* program = nullptr;
};

std::string env_name(const std::string& entry) { return entry.substr(0, entry.find('=')); }

void prepare(const ChildCommand& command, Prepared* p) {
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    std::string entry = *e;
    bool replaced = false;
    for (const std::string& set : command.env) {
      replaced = replaced || env_name(set) == env_name(entry);
    }
    if (!replaced) {
      p->env_strings.push_back(entry);
    }
  }
  p->env_strings.insert(p->env_strings.end(), command.env.begin(), command.env.end());
  for (const std::string& word : command.argv) {
    p->argv.push_back(const_cast<char*>(word.c_str()));
  }
  p->argv.push_back(nullptr);
  for (std::string& entry : p->env_strings) {
    p->envp.push_back(&entry[0]);
  }
  p->envp.push_back(nullptr);
  p->program = command.program.c_str();
}

long now_ms() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000L + t.tv_nsec / 1000000L;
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

/// The signals that were ignored when we started: read once.
const sigset_t& ignored_signals() {
  static sigset_t set;
  static bool read = false;
  if (!read) {
    sigemptyset(&set);
    for (int sig = 1; sig < NSIG; ++sig) {
      struct sigaction old;
      if (sig != SIGKILL && sig != SIGSTOP && sigaction(sig, nullptr, &old) == 0 &&
          old.sa_handler == SIG_IGN) {
        sigaddset(&set, sig);
      }
    }
    read = true;
  }
  return set;
}

/// The start of a child: its own session, every signal at its default and
/// none blocked, standard input from /dev/null, no descriptor of ours
/// beyond 2. posix_spawn does not copy our address space, so a start costs
/// little more than the exec itself.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    short flags = POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK;
    // A handler never survives an exec; only a signal ignored since we were
    // started (nohup, a BBS event runner) must be put back to its default.
    const sigset_t& ignored = ignored_signals();
    if (!sigisemptyset(&ignored)) {
      posix_spawnattr_setsigdefault(&attr, &ignored);
      flags |= POSIX_SPAWN_SETSIGDEF;
    }
    posix_spawnattr_setflags(&attr, flags);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

int wait_for(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      return -1;
    }
  }
  return exit_code_of(status);
}

// After the child has ended: read what is still coming for a short while,
// but never wait on a grandchild that keeps writing.
void drain(int master, const ChildOutput& output, char* buf, size_t size) {
  long start = now_ms();
  while (now_ms() - start < k_drain_limit_ms) {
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
int pump_output(int master, pid_t pid, const ChildOutput& output) {
  static char buf[65536];
  long last_tick = now_ms();
  for (;;) {
    struct pollfd p = {master, POLLIN, 0};
    int r = poll(&p, 1, output.tick_ms);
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
    if (now_ms() - last_tick >= output.tick_ms) {
      last_tick = now_ms();
      output.tick();
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) {
        drain(master, output, buf, sizeof buf);
        return exit_code_of(status);
      }
    }
  }
}

// Starts the program (on a new pty of `size` when `master` is given, as
// its controlling terminal: opened by name after the new session began).
// Returns the child's pid once the exec has succeeded, or -1.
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
  // How a child is started on this terminal: made once with it.
  std::unique_ptr<SpawnSetup> setup;
};

SharedPty g_pty;

void drop_pty() {
  if (g_pty.master >= 0) {
    close(g_pty.master);
    g_pty.master = -1;
    g_pty.setup.reset();
  }
}

/// A child's descriptors: standard output (the terminal named `tty`, or
/// ours when there is none) also as standard error, /dev/null as standard
/// input, nothing else of ours.
std::unique_ptr<SpawnSetup> child_setup(const char* tty) {
  std::unique_ptr<SpawnSetup> setup(new SpawnSetup());
  if (tty != nullptr) {
    posix_spawn_file_actions_addopen(&setup->actions, 1, tty, O_RDWR, 0);
  }
  posix_spawn_file_actions_adddup2(&setup->actions, 1, 2);
  posix_spawn_file_actions_addopen(&setup->actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&setup->actions, 3);
  return setup;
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
    if (tcsetattr(g_pty.master, TCSANOW, settings) == 0 &&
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
  g_pty.setup = child_setup(g_pty.slave_name.c_str());
  return true;
}

// Starts the program (on the shared pty, sized `size`, when `on_pty`, as
// its controlling terminal: opened by name after the new session began).
// Returns the child's pid once the exec has succeeded, or -1.
pid_t start_child(const ChildCommand& command, const struct winsize* size, bool on_pty) {
  Prepared p;
  prepare(command, &p);
  std::unique_ptr<SpawnSetup> own;
  SpawnSetup* setup;
  if (on_pty) {
    if (!pty_ready(size)) {
      return -1;
    }
    setup = g_pty.setup.get();
  } else {
    own = child_setup(nullptr);
    setup = own.get();
  }
  pid_t pid = -1;
  int err = posix_spawn(&pid, p.program, &setup->actions, &setup->attr, p.argv.data(),
                        p.envp.data());
  return err == 0 ? pid : -1;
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

int run_child_on_pty(const ChildCommand& command, const ChildOutput& output) {
  struct winsize size = {};
  size.ws_row = static_cast<unsigned short>(output.rows);
  size.ws_col = static_cast<unsigned short>(output.cols);
  pid_t pid = start_child(command, &size, true);
  if (pid < 0) {
    return -1;
  }
  int code = pump_output(g_pty.master, pid, output);
  if (code == -2) {
    // Every writer has closed the terminal: the child is reaped here, and
    // the terminal serves the next one. It is never closed under a child on
    // its way out, so a program that closes its output before it exits
    // (coreutils do) gets no hangup.
    return wait_for(pid);
  }
  // The child has ended but something it started still holds the terminal.
  drop_pty();
  return code;
}

int run_child_on_terminal(const ChildCommand& command) {
  pid_t pid = start_child(command, nullptr, false);
  return pid < 0 ? -1 : wait_for(pid);
}

void sleep_seconds(int seconds) {
  struct timespec left = {seconds, 0};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

}  // namespace dos
