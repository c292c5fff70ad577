// The run log: one text file, appended to, flushed after every line, so it
// is complete up to the last line however the run ends.
#pragma once

#include <string>

/// Opens `path` for appending (no log when it is empty or cannot be
/// opened) and writes the start line and the level line. `level` is the
/// LogLevel setting: 0 Terse, 1 Verbose.
void log_open(const std::string& path, int level);

/// Writes when the log is open and `level` is not above the setting.
void log_printf(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

/// Writes "# Finished" and closes; does nothing once the log is closed.
void log_close();

/// The start line's date and time, "05", "Aug", "95", "09:07" (for tests).
struct LogStamp {
  char day[8];
  char month[8];
  char year[8];
  char time[16];
};
LogStamp log_stamp(long long unix_time);
