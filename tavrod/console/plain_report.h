// The status texts as plain lines, for when standard output is no terminal
// (cron, a pipe): nothing is drawn and no escape sequence is written, but a
// mailed report still says what happened.
#pragma once

#include <cstdio>
#include <string>

/// One line of text (CP437) to `out` as UTF-8 with a line feed, flushed;
/// nothing when `out` is null.
void write_plain_line(FILE* out, const std::string& text);

/// Where the lines go from now on; null writes none.
void plain_report_start(FILE* out);

/// A Current Activity text. The area's lines are built up piece by piece;
/// a line feed finishes the line (printed unless empty). Carriage returns,
/// bells and backspaces are dropped.
void plain_activity(const std::string& text);

/// A status-field text, printed whole as one line.
void plain_status(const std::string& text);

/// Where the upload of the line being built went ("moved to C:\FILES\",
/// "kept: Missing file: ..."): said at the end of that line.
void plain_where(const std::string& text);

/// True when plain lines are being printed (no terminal shows the run).
bool plain_report_on();

/// Prints the Current Activity line still being built, if any.
void plain_finish();
