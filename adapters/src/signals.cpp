#include "adapters/src/signals.h"

#include <signal.h>

#include <initializer_list>

namespace adapter {
namespace {

volatile sig_atomic_t g_signal = 0;

void note(int sig) {
  if (g_signal == 0) {
    g_signal = sig;
  }
}

}  // namespace

void catch_signals() {
  struct sigaction sa = {};
  sa.sa_handler = note;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGHUP, SIGINT, SIGTERM}) {
    sigaction(sig, &sa, nullptr);
  }
  signal(SIGXFSZ, SIG_IGN);
  signal(SIGPIPE, SIG_IGN);
  // Ignored, it would have the kernel reap the tool and take its exit code.
  signal(SIGCHLD, SIG_DFL);
}

int caught_signal() { return g_signal; }

Status stopped_by_signal() { return fail(128 + caught_signal(), ""); }

}  // namespace adapter
