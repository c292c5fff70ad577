#include "tavrod/dos/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>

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

// A pipe whose ends stay clear of descriptors 0 to 2, which the child
// replaces.
bool error_pipe(int fds[2]) {
  if (pipe2(fds, O_CLOEXEC) != 0) {
    return false;
  }
  for (int i = 0; i < 2; ++i) {
    if (fds[i] < 3) {
      int moved = fcntl(fds[i], F_DUPFD_CLOEXEC, 3);
      close(fds[i]);
      fds[i] = moved;
    }
  }
  return fds[0] >= 0 && fds[1] >= 0;
}

// The child's terminal gives end of file at once, as its standard input
// does: a program that asks through /dev/tty gets no answer, not a hang.
void terminal_input_at_eof() {
  struct termios t;
  if (tcgetattr(1, &t) == 0) {
    t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    tcsetattr(1, TCSANOW, &t);
  }
}

void close_other_descriptors(int keep) {
  if (keep != 3) {
    dup3(keep, 3, O_CLOEXEC);
  }
  if (close_range(4, ~0U, 0) != 0) {
    long max = sysconf(_SC_OPEN_MAX);
    for (int fd = 4; fd < max && fd < 65536; ++fd) {
      close(fd);
    }
  }
}

// In the child, after the fork: only async-signal-safe calls.
[[noreturn]] void exec_child(const Prepared& p, int error_fd, bool on_pty) {
  struct sigaction dfl = {};
  dfl.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sig != SIGKILL && sig != SIGSTOP) {
      sigaction(sig, &dfl, nullptr);
    }
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  if (on_pty) {
    terminal_input_at_eof();
  } else {
    setsid();
    dup2(1, 2);
  }
  int null_fd = open("/dev/null", O_RDONLY);
  if (null_fd > 0) {
    dup2(null_fd, 0);
    close(null_fd);
  }
  close_other_descriptors(error_fd);
  execve(p.program, p.argv.data(), p.envp.data());
  int err = errno;
  ssize_t ignored = write(3, &err, sizeof err);
  (void)ignored;
  _exit(127);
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

// True when the exec succeeded: the pipe closed without a word.
bool exec_succeeded(int read_fd) {
  int err = 0;
  ssize_t n;
  do {
    n = read(read_fd, &err, sizeof err);
  } while (n < 0 && errno == EINTR);
  close(read_fd);
  return n == 0;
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

// Forks (with a new pty of `size` when `master` is given) and executes
// the program. Returns the child's pid once the exec has succeeded, or -1
// (a child whose exec failed is reaped, the pty closed).
pid_t start_child(const ChildCommand& command, const struct winsize* size, int* master) {
  Prepared p;
  prepare(command, &p);
  int fds[2];
  if (!error_pipe(fds)) {
    return -1;
  }
  pid_t pid = master != nullptr ? forkpty(master, nullptr, nullptr, size) : fork();
  if (pid == 0) {
    exec_child(p, fds[1], master != nullptr);
  }
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    return -1;
  }
  if (master != nullptr) {
    fcntl(*master, F_SETFD, FD_CLOEXEC);
  }
  if (!exec_succeeded(fds[0])) {
    wait_for(pid);
    if (master != nullptr) {
      close(*master);
    }
    return -1;
  }
  return pid;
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
  int master = -1;
  pid_t pid = start_child(command, &size, &master);
  if (pid < 0) {
    return -1;
  }
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  int code = pump_output(master, pid, output);
  if (code == -2) {
    // The terminal is closed only once the child is reaped: a program that
    // closes its output before it exits (coreutils do) would otherwise get
    // the hangup's SIGHUP on its way out.
    code = wait_for(pid);
  }
  close(master);
  return code;
}

int run_child_on_terminal(const ChildCommand& command) {
  pid_t pid = start_child(command, nullptr, nullptr);
  return pid < 0 ? -1 : wait_for(pid);
}

void sleep_seconds(int seconds) {
  struct timespec left = {seconds, 0};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

}  // namespace dos
