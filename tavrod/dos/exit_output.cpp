/*
 * Moves descriptor 1 onto a memory file and later back, so that a run's output can be shown or
 * dropped as a whole. hold_output and release_output share the two descriptor numbers, and g_held
 * at -1 means that nothing is held. Both flush stdio before they switch, so that buffered text
 * ends up where it was printed to. Exit handlers that take the status are registered with on_exit
 * through a small adapter.
 */
#include "tavrod/dos/exit_output.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace dos {
namespace {

int g_held = -1;  // the memory file standard output goes to
int g_real = -1;  // the real standard output, kept aside

void write_all(int fd, const char* data, size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, data, n);
    if (w < 0 && errno == EINTR) {
      continue;
    }
    if (w <= 0) {
      return;
    }
    data += w;
    n -= static_cast<size_t>(w);
  }
}

struct ExitHandler {
  void (*handler)(int status);
};

void call_handler(int status, void* data) { static_cast<ExitHandler*>(data)->handler(status); }

}  // namespace

void keep_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
      // The lowest free number: this one.
      int null = open("/dev/null", O_RDWR);
      if (null >= 0 && null != fd) {
        close(null);
      }
    }
  }
}

bool standard_output_is_terminal() { return isatty(1) == 1; }

bool hold_output() {
  if (g_held >= 0) {
    return true;
  }
  fflush(stdout);
  int held = memfd_create("tavrod-output", MFD_CLOEXEC);
  if (held < 0) {
    return false;
  }
  // The copy gets a number of 3 or above, off the standard ones.
  int real = fcntl(1, F_DUPFD_CLOEXEC, 3);
  if (real < 0 || dup2(held, 1) != 1) {
    close(held);
    if (real >= 0) {
      close(real);
    }
    return false;
  }
  g_held = held;
  g_real = real;
  return true;
}

void release_output(bool show) {
  if (g_held < 0) {
    return;
  }
  fflush(stdout);
  if (show) {
    char buf[65536];
    off_t at = 0;
    ssize_t n;
    // Reads by explicit offset: descriptor 1 shares g_held's file offset, which stands after the
    // last byte printed.
    while ((n = pread(g_held, buf, sizeof buf, at)) > 0) {
      write_all(g_real, buf, static_cast<size_t>(n));
      at += n;
    }
  }
  dup2(g_real, 1);
  close(g_real);
  close(g_held);
  g_held = -1;
  g_real = -1;
}

void at_exit_with_status(void (*handler)(int status)) {
  // Static, since on_exit keeps the address and uses it after this call has returned.
  static ExitHandler handlers[4];
  static size_t count = 0;
  if (count < sizeof handlers / sizeof handlers[0]) {
    handlers[count].handler = handler;
    on_exit(call_handler, &handlers[count++]);
  }
}

}  // namespace dos
