#include "tavrod/dos/break_signal.h"

#include <atomic>
#include <csignal>

namespace dos {
namespace {

std::atomic<int> g_changes{0};

}  // namespace

void install_break_handler(void (*handler)(int)) {
  struct sigaction sa = {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESETHAND;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGHUP, &sa, nullptr);
  // What started us may have passed them on blocked: a stop would then
  // wait for the end of the run, or for a SIGKILL.
  sigset_t stops;
  sigemptyset(&stops);
  sigaddset(&stops, SIGINT);
  sigaddset(&stops, SIGTERM);
  sigaddset(&stops, SIGHUP);
  sigprocmask(SIG_UNBLOCK, &stops, nullptr);
  ++g_changes;
}

void ignore_write_signals() {
  std::signal(SIGXFSZ, SIG_IGN);
  std::signal(SIGPIPE, SIG_IGN);
  ++g_changes;
}

void put_child_signal_back() {
  std::signal(SIGCHLD, SIG_DFL);
  ++g_changes;
}

void reset_break_signals() {
  // Async-signal-safe: signal() with SIG_DFL and a lock-free counter only.
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
  std::signal(SIGHUP, SIG_DFL);
  ++g_changes;
}

void catch_window_resize(void (*handler)(int)) {
  struct sigaction sa = {};
  sa.sa_handler = handler != nullptr ? handler : SIG_DFL;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &sa, nullptr);
  ++g_changes;
}

int signal_changes() { return g_changes.load(); }

}  // namespace dos
