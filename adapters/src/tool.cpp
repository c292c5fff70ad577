#include "adapters/src/tool.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "adapters/src/clock.h"
#include "adapters/src/settings.h"
#include "adapters/src/signals.h"

namespace adapter {
namespace {

const char* const k_default_tool_path = "/usr/bin:/bin";

bool same_file_as_self(const struct stat& st) {
  struct stat self;
  return stat("/proc/self/exe", &self) == 0 && self.st_dev == st.st_dev && self.st_ino == st.st_ino;
}

// The child's errno on `err_fd` (closed on exec), for the parent to tell
// a machine out of means from a tool that did not run.
[[noreturn]] void not_started(int err_fd) {
  int error = errno;
  ssize_t ignored = write(err_fd, &error, sizeof error);
  (void)ignored;
  _exit(127);
}

// In the child, between fork and exec: only calls that are safe there.
[[noreturn]] void start_child(const ToolCall& call, char* const* argv, int out_fd, int err_fd) {
  setsid();
  for (int sig : {SIGHUP, SIGINT, SIGTERM, SIGXFSZ, SIGPIPE}) {
    signal(sig, SIG_DFL);
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  int null = open("/dev/null", O_RDONLY);
  if (null < 0 || dup2(null, 0) < 0) {
    not_started(err_fd);
  }
  if (out_fd >= 0 && dup2(out_fd, 1) < 0) {
    not_started(err_fd);
  }
  if (call.file_limit != 0) {
    struct rlimit rl;
    if (getrlimit(RLIMIT_FSIZE, &rl) == 0 && (rl.rlim_cur == RLIM_INFINITY || rl.rlim_cur > call.file_limit)) {
      rl.rlim_cur = call.file_limit;
      setrlimit(RLIMIT_FSIZE, &rl);
    }
  }
  if (call.memory_limit != 0) {
    struct rlimit rl;
    if (getrlimit(RLIMIT_DATA, &rl) == 0 && (rl.rlim_cur == RLIM_INFINITY || rl.rlim_cur > call.memory_limit)) {
      rl.rlim_cur = call.memory_limit;
      setrlimit(RLIMIT_DATA, &rl);
    }
  }
  if (!call.cwd.empty() && chdir(call.cwd.c_str()) != 0) {
    _exit(127);
  }
  execv(argv[0], argv);
  not_started(err_fd);
}

bool lacks_means(int error) { return error == EAGAIN || error == ENOMEM || error == EMFILE || error == ENFILE; }

// The child's errno, once it has exec'd (nothing comes) or failed to.
int start_error_of(int err_fd) {
  int error = 0;
  ssize_t got;
  while ((got = read(err_fd, &error, sizeof error)) < 0 && errno == EINTR) {
  }
  return got == static_cast<ssize_t>(sizeof error) ? error : 0;
}

int decode(int wstatus) {
  if (WIFEXITED(wstatus)) {
    return WEXITSTATUS(wstatus);
  }
  return WIFSIGNALED(wstatus) ? 128 + WTERMSIG(wstatus) : -1;
}

int open_pidfd(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  return -1;
#endif
}

/// True once the child has ended; it stays unreaped.
// A child that can no longer be waited for (ECHILD) is gone as well.
bool exited(pid_t pid) {
  siginfo_t info = {};
  int r = waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
  return (r == 0 && info.si_pid == pid) || (r < 0 && errno == ECHILD);
}

}  // namespace

Status find_tool(const std::string& name, std::string* path) {
  std::string dirs = env_or("TAVROD_TOOL_PATH", k_default_tool_path);
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) {
      end = dirs.size();
    }
    std::string dir = dirs.substr(start, end - start);
    start = end + 1;
    if (dir.empty()) {
      continue;
    }
    std::string candidate = dir + "/" + name;
    struct stat st;
    if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0 &&
        !same_file_as_self(st)) {
      *path = candidate;
      return {};
    }
  }
  return fail(k_no_tool, name + " is not installed (searched " + dirs + ")");
}

Status started(const ToolEnd& end) {
  if (end.start_error == 0) {
    return {};
  }
  std::string why = strerror(end.start_error);
  if (lacks_means(end.start_error)) {
    return fail(k_os_error, "the tool could not be started: " + why);
  }
  return fail(k_no_tool, "the tool cannot be run: " + why);
}

ToolEnd run_tool(const ToolCall& call) {
  ToolEnd end;
  std::vector<char*> argv;
  for (const std::string& arg : call.argv) {
    argv.push_back(const_cast<char*>(arg.c_str()));
  }
  argv.push_back(nullptr);
  int pipe_fds[2] = {-1, -1};
  int err_fds[2] = {-1, -1};
  if ((call.capture && pipe2(pipe_fds, O_CLOEXEC) != 0) || pipe2(err_fds, O_CLOEXEC) != 0) {
    end.start_error = errno;
    for (int fd : pipe_fds) {
      if (fd >= 0) {
        close(fd);
      }
    }
    return end;
  }
  pid_t pid = fork();
  if (pid == 0) {
    start_child(call, argv.data(), pipe_fds[1], err_fds[1]);
  }
  end.start_error = pid < 0 ? errno : 0;
  for (int fd : {pipe_fds[1], err_fds[1]}) {
    if (fd >= 0) {
      close(fd);
    }
  }
  if (pid > 0) {
    end.start_error = start_error_of(err_fds[0]);
  }
  close(err_fds[0]);
  if (end.start_error != 0) {
    if (pipe_fds[0] >= 0) {
      close(pipe_fds[0]);
    }
    if (pid > 0) {
      while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
    }
    return end;
  }
  auto take = [&](const char* data, ssize_t size) {
    if (call.on_output) {
      call.on_output(data, static_cast<size_t>(size));
    } else {
      end.out.append(data, static_cast<size_t>(size));
    }
  };
  int pidfd = open_pidfd(pid);
  int out_fd = pipe_fds[0];
  int wstatus = 0;
  int wait_ms = 5;
  for (;;) {
    struct pollfd fds[2];
    nfds_t n = 0;
    if (out_fd >= 0) {
      fds[n++] = {out_fd, POLLIN, 0};
    }
    if (pidfd >= 0) {
      fds[n++] = {pidfd, POLLIN, 0};
    }
    // A signal that came just before the tool started is seen within a second.
    poll(fds, n, call.watch || pidfd < 0 ? wait_ms : 1000);
    if (out_fd >= 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      char buf[65536];
      ssize_t got = read(out_fd, buf, sizeof buf);
      if (got > 0) {
        take(buf, got);
        if (end.out.size() > k_capture_limit) {
          break;  // failed: see below
        }
      } else if (got == 0 || errno != EINTR) {
        close(out_fd);
        out_fd = -1;
      }
    }
    if (exited(pid)) {
      break;
    }
    bool go_on = caught_signal() == 0;
    if (go_on && call.watch) {
      // The watch may walk a large tree: it runs at most a twentieth of the time.
      double before = seconds_now();
      go_on = call.watch();
      int spent_ms = static_cast<int>((seconds_now() - before) * 1000);
      wait_ms = std::max(wait_ms, std::min(500, spent_ms * 20));
    } else if (pidfd < 0) {
      wait_ms = std::min(100, wait_ms * 2);
    }
    if (!go_on) {
      kill(-pid, SIGKILL);
      kill(pid, SIGKILL);
      end.stopped = true;
      break;
    }
  }
  // Whatever the tool left running in its session goes with it; its group
  // is still its own while it is not reaped.
  kill(-pid, SIGKILL);
  bool reaped = false;
  while (!(reaped = waitpid(pid, &wstatus, 0) == pid) && errno == EINTR) {
  }
  bool too_much = end.out.size() > k_capture_limit;
  if (out_fd >= 0) {
    char buf[65536];
    ssize_t got;
    while (!too_much && (got = read(out_fd, buf, sizeof buf)) > 0) {
      take(buf, got);
      too_much = end.out.size() > k_capture_limit;
    }
    close(out_fd);
  }
  if (pidfd >= 0) {
    close(pidfd);
  }
  // Without a status the tool's work cannot be taken as done.
  end.status = reaped && !too_much ? decode(wstatus) : -1;
  if (too_much) {
    end.out.clear();
  }
  return end;
}

}  // namespace adapter
