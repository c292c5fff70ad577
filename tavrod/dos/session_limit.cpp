#include "tavrod/dos/session_limit.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace dos {
namespace {

/// The session of process `pid` from /proc/PID/stat, or -1. The fields
/// after the command name (which may hold blanks and parentheses) are
/// state, parent, process group, session.
pid_t session_of(const char* pid) {
  char path[64];
  snprintf(path, sizeof path, "/proc/%s/stat", pid);
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return -1;
  }
  char buf[512];
  ssize_t n = read(fd, buf, sizeof buf - 1);
  close(fd);
  if (n <= 0) {
    return -1;
  }
  buf[n] = '\0';
  const char* p = std::strrchr(buf, ')');
  char state = 0;
  long parent = 0, group = 0, session = 0;
  if (p == nullptr || sscanf(p + 1, " %c %ld %ld %ld", &state, &parent, &group, &session) != 4) {
    return -1;
  }
  return static_cast<pid_t>(session);
}

}  // namespace

long monotonic_ms() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000L + t.tv_nsec / 1000000L;
}

SessionLimit session_limit_start(pid_t session, int seconds, int grace_ms) {
  SessionLimit limit;
  limit.session = session;
  limit.grace_ms = grace_ms;
  if (seconds > 0) {
    limit.next_ms = monotonic_ms() + seconds * 1000L;
  }
  return limit;
}

int session_limit_wait_ms(const SessionLimit& limit) {
  if (limit.next_ms < 0) {
    return -1;
  }
  long left = limit.next_ms - monotonic_ms();
  return left <= 0 ? 0 : static_cast<int>(left);
}

void session_limit_check(SessionLimit* limit) {
  if (limit->next_ms < 0 || monotonic_ms() < limit->next_ms) {
    return;
  }
  if (limit->signals_sent == 0) {
    end_session(limit->session, SIGTERM);
    limit->next_ms = monotonic_ms() + limit->grace_ms;
  } else {
    end_session(limit->session, SIGKILL);
    limit->next_ms = -1;
  }
  ++limit->signals_sent;
}

void end_session(pid_t session, int sig) {
  if (session <= 1) {
    return;
  }
  kill(-session, sig);
  // A member that made a process group of its own (a shell's job) is
  // found by its session.
  DIR* d = opendir("/proc");
  if (d == nullptr) {
    return;
  }
  while (struct dirent* e = readdir(d)) {
    if (e->d_name[0] < '1' || e->d_name[0] > '9') {
      continue;
    }
    if (session_of(e->d_name) == session) {
      kill(static_cast<pid_t>(std::atol(e->d_name)), sig);
    }
  }
  closedir(d);
}

}  // namespace dos
