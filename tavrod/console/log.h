// The run log: one text file, appended to, flushed after every line, so it
// is complete up to the last line however the run ends.
#pragma once

#include <cstdio>
#include <string>

/// Opens `path` for appending (no log when it is empty or cannot be
/// opened) and writes the start line and the level line. `level` is the
/// LogLevel setting: 0 Terse, 1 Verbose.
void log_open(const std::string& path, int level);

/// Why the log named to log_open could not be opened (its errno), or 0
/// when it is open or none was named.
int log_open_error();

/// Writes when the log is open and `level` is not above the setting.
void log_printf(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

/// Writes "# Finished" and closes; does nothing once the log is closed.
void log_close();

/// From now on every "!" line, and the indented lines that follow one, is
/// also written to `out` (standard error, when no terminal shows the run):
/// a cron job's mail then says why, not just that. Null stops it. These
/// lines count even when no log file is open.
void log_mirror_errors(FILE* out);

/// A line that belongs to the "!" line before it (the last output of the
/// program that failed): written indented, and mirrored as that line was.
void log_indented(const std::string& text);

/// How many "!" lines the run has written so far (with or without a log).
int log_error_count();

/// The last "!" or "?" line since log_forget_problem, without its mark and
/// its line end ("Missing file: ..."); "" when there was none.
std::string log_last_problem();

/// The last "!" line's text the same way, "" when there was none.
std::string log_last_error();
void log_forget_problem();

/// The start line's date and time, "05", "Aug", "95", "09:07" (for tests).
struct LogStamp {
  char day[8];
  char month[8];
  char year[8];
  char time[16];
};
LogStamp log_stamp(long long unix_time);
