#include "tavrod/console/log.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <memory>

#include "tavrod/dos/file.h"

namespace {

std::unique_ptr<dos::File> g_log;
int g_log_level = 0;
const char* const k_version = "v1.30";

}  // namespace

LogStamp log_stamp(long long unix_time) {
  static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  LogStamp s = {};
  time_t t = static_cast<time_t>(unix_time);
  struct tm tm = {};
  localtime_r(&t, &tm);
  snprintf(s.day, sizeof s.day, "%02d", tm.tm_mday % 100);
  snprintf(s.month, sizeof s.month, "%s", months[(tm.tm_mon % 12 + 12) % 12]);
  snprintf(s.year, sizeof s.year, "%02d", tm.tm_year % 100);
  snprintf(s.time, sizeof s.time, "%02d:%02d", tm.tm_hour % 100, tm.tm_min % 100);
  return s;
}

void log_open(const std::string& path, int level) {
  g_log_level = level;
  if (path.empty()) {
    return;
  }
  g_log = dos::open_file(path, "at", dos::k_share_deny_none);
  if (!g_log) {
    return;
  }
  LogStamp s = log_stamp(static_cast<long long>(time(nullptr)));
  log_printf(0, "\n--- Tavrod %s", k_version);
  log_printf(0, ", starting on %2s-%3s-%2s at %5s\n\n", s.day, s.month, s.year, s.time);
  log_printf(0, "# LogLevel set to: %s\n", level == 1 ? "Verbose" : "Terse");
}

void log_printf(int level, const char* format, ...) {
  if (!g_log || level > g_log_level) {
    return;
  }
  char small[1024];
  va_list ap;
  va_start(ap, format);
  int n = vsnprintf(small, sizeof small, format, ap);
  va_end(ap);
  if (n < 0) {
    return;
  }
  if (static_cast<size_t>(n) < sizeof small) {
    g_log->write(small, static_cast<size_t>(n));
  } else {
    std::string big(static_cast<size_t>(n) + 1, '\0');
    va_start(ap, format);
    vsnprintf(&big[0], big.size(), format, ap);
    va_end(ap);
    g_log->write(big.data(), static_cast<size_t>(n));
  }
  g_log->flush();
}

void log_close() {
  if (!g_log) {
    return;
  }
  log_printf(0, "# Finished\n");
  g_log->close();
  g_log.reset();
}
