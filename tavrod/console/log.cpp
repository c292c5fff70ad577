#include "tavrod/console/log.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

#include "tavrod/console/plain_report.h"
#include "tavrod/dos/file.h"

namespace {

std::unique_ptr<dos::File> g_log;
int g_log_level = 0;
int g_open_error = 0;  // why the named log could not be opened
const char* const k_version = "v1.30";
FILE* g_mirror = nullptr;
int g_errors = 0;
std::string g_last_problem;
std::string g_last_error;  // of the "!" lines only
bool g_write_failed = false;
std::string g_write_failure;  // its line, until it has reached the mirror

/// "!" and "?" lines are always level 0 and begin with their mark.
bool is_problem(int level, const char* format) {
  return level == 0 && (format[0] == '!' || format[0] == '?') && format[1] == ' ';
}

// The text goes out as the plain report's lines do, so a name in it cannot
// steer a terminal.
void write_mirror(const std::string& text) {
  size_t end = text.find_last_not_of('\n');
  write_plain_line(g_mirror, text.substr(0, end == std::string::npos ? 0 : end + 1));
}

/// The log is read with cat, less and tail -f: a control character that an
/// upload's name or a program's output brings along is written as "?", so
/// that no escape sequence in it can steer the sysop's terminal.
std::string harmless(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    unsigned char u = static_cast<unsigned char>(c);
    if ((u < 0x20 && c != '\n' && c != '\r' && c != '\t') || u == 0x7f) {
      c = '?';
    }
  }
  return out;
}

void note_problem(const std::string& text) {
  g_last_problem = text.substr(2);
  while (!g_last_problem.empty() &&
         (g_last_problem.back() == '\n' || g_last_problem.back() == ' ')) {
    g_last_problem.pop_back();
  }
  if (text[0] == '!') {
    ++g_errors;
    g_last_error = g_last_problem;
    write_mirror(text);
  }
}

void write_log(const std::string& text) {
  if (!g_log) {
    return;
  }
  std::string clean = harmless(text);
  if ((!g_log->write(clean.data(), clean.size()) || !g_log->flush()) && !g_write_failed) {
    // Said once, where a cron job looks: the rest of the run's log is lost.
    g_write_failed = true;
    std::string line = std::string("! Unable to write the log: ") + strerror(errno) +
                       "; the rest of this run's log is lost\n";
    note_problem(line);
    if (g_mirror == nullptr) {
      g_write_failure = line;  // the log opens before the mirror is set
    }
  }
}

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
  g_open_error = 0;
  if (path.empty()) {
    return;
  }
  g_log = dos::open_file(path, "at", dos::k_share_deny_none, &g_open_error);
  if (!g_log) {
    g_open_error = g_open_error != 0 ? g_open_error : ENOENT;
    return;
  }
  g_write_failed = false;
  g_write_failure.clear();
  LogStamp s = log_stamp(static_cast<long long>(time(nullptr)));
  // One write: another run appending to the same log cannot come between.
  log_printf(0, "\n--- Tavrod %s, starting on %2s-%3s-%2s at %5s\n\n", k_version, s.day, s.month,
             s.year, s.time);
  log_printf(0, "# LogLevel set to: %s\n", level == 1 ? "Verbose" : "Terse");
}

void log_printf(int level, const char* format, ...) {
  bool to_file = g_log && level <= g_log_level;
  bool problem = is_problem(level, format);
  if (!to_file && !problem) {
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
  std::string text;
  if (static_cast<size_t>(n) < sizeof small) {
    text.assign(small, static_cast<size_t>(n));
  } else {
    text.assign(static_cast<size_t>(n) + 1, '\0');
    va_start(ap, format);
    vsnprintf(&text[0], text.size(), format, ap);
    va_end(ap);
    text.resize(static_cast<size_t>(n));
  }
  if (to_file) {
    write_log(text);
  }
  if (problem) {
    note_problem(text);
  }
}

void log_indented(const std::string& text) {
  std::string line = "    " + text + "\n";
  write_log(line);
  write_mirror(line);
}

void log_mirror_errors(FILE* out) {
  g_mirror = out;
  if (g_mirror != nullptr && !g_write_failure.empty()) {
    write_mirror(g_write_failure);
    g_write_failure.clear();
  }
}

int log_open_error() { return g_open_error; }

int log_error_count() { return g_errors; }

std::string log_last_problem() { return g_last_problem; }

std::string log_last_error() { return g_last_error; }

void log_forget_problem() { g_last_problem.clear(); }

void log_close() {
  if (!g_log) {
    return;
  }
  log_printf(0, "# Finished\n");
  g_log->close();
  g_log.reset();
}
