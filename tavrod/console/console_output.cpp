/*
 * Chooses between driving the terminal and printing plain lines, and keeps the choice in
 * g_terminal. The calls that draw, hand over or take back the terminal do nothing while it is
 * false, so callers need not ask first. console_draw_due limits drawing by the time since
 * console_draw_now last drew.
 */
#include "tavrod/console/console_output.h"

#include <unistd.h>

#include <algorithm>
#include <ctime>

#include "tavrod/console/log.h"
#include "tavrod/console/plain_report.h"
#include "tavrod/console/screen_model.h"
#include "tavrod/console/terminal_renderer.h"

namespace {

const int k_min_rows = 25;
const long k_draw_interval_ns = 40L * 1000 * 1000;

bool g_open = false;
bool g_terminal = false;
int g_rows = k_min_rows;
struct timespec g_last_draw = {0, 0};

long ns_since(const struct timespec& then) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  // The nanosecond difference may be negative: from 1.9 s to 2.1 s the sum is 1000000000 -
  // 800000000 = 200000000.
  return (now.tv_sec - then.tv_sec) * 1000000000L + (now.tv_nsec - then.tv_nsec);
}

}  // namespace

int console_open() {
  if (g_open) {
    return g_rows;
  }
  g_open = true;
  int rows = 0;
  g_terminal = terminal_start(&rows);
  g_rows = g_terminal ? std::max(rows, k_min_rows) : k_min_rows;
  plain_report_start(g_terminal ? nullptr : stdout);
  // Without a screen, the reasons go where cron mails them from.
  log_mirror_errors(g_terminal ? nullptr : stderr);
  return g_rows;
}

void console_open_model(int rows, FILE* plain) {
  // Makes a later console_open return these rows instead of starting a terminal.
  g_open = true;
  g_terminal = false;
  g_rows = rows;
  plain_report_start(plain);
}

bool console_on_terminal() { return g_terminal; }

void console_draw_now() {
  if (g_terminal) {
    terminal_draw(false);
    clock_gettime(CLOCK_MONOTONIC, &g_last_draw);
  }
}

void console_draw_due() {
  if (g_terminal && ns_since(g_last_draw) >= k_draw_interval_ns) {
    console_draw_now();
  }
}

void console_hand_over() {
  if (g_terminal) {
    terminal_hand_over();
  }
}

void console_take_back() {
  if (g_terminal) {
    terminal_take_back();
  }
}

void console_close() {
  plain_finish();
  if (g_terminal) {
    terminal_stop();
    // With this a second close, or a later draw, leaves the terminal alone.
    g_terminal = false;
  }
}
