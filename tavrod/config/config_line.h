// One line of the configuration file as the key handlers see it, and the
// small text rules that several keys share.
#pragma once

#include <string>

#include "tavrod/config/read_config.h"

/// A line that matched a key. `text` is the whole line without its line end
/// (it is what error messages show); `value` is the rest after the key with
/// leading blanks and tabs skipped, trailing blanks kept.
struct ConfigLine {
  int number = 0;
  std::string text;
  std::string value;
};

/// What the reader carries from line to line besides g_config.
struct ConfigReader {
  bool failed = false;
  MakeDirFunction make_area_dir = nullptr;
};

/// Prints "[nnn] " and the formatted message on standard output and marks
/// the run as failed.
void report_line(ConfigReader* reader, int number, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

inline bool is_blank(char c) { return c == ' ' || c == '\t'; }

/// The first position at or after `pos` that is not a blank or tab.
size_t skip_blanks(const std::string& text, size_t pos);

/// The end of the word that starts at `pos` (the next blank, tab or end).
size_t word_end(const std::string& text, size_t pos);

/// A value that names a file or a program, without the blanks and tabs
/// that trail it: DOS never kept them, and on Linux they would be part of
/// the name.
std::string path_value(const std::string& value);

/// A path setting in its stored form (path_value): upper case when it
/// carries a drive letter (the DOS form), as written otherwise, since a
/// host path that is upper-cased names another file.
std::string path_setting(const std::string& value);

/// The index of the first word in `words` that begins `value` without
/// regard to case, or -1. The value may go on after the word.
int match_word(const std::string& value, const char* const* words, int count);
