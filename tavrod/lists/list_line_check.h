// Which list lines list_entry_write writes back byte for byte, decided by a
// scan of the line as it lies in the read buffer: no parse, no copy. A
// line that passes is copied instead of parsed and built again; one that
// does not goes through the full parse, which decides what it becomes.
#pragma once

#include <cstddef>

/// Where an entry line's name token lies (offset and length in the line).
struct NameSpan {
  size_t at = 0;
  size_t length = 0;
};

/// True when `line` (its characters without the line end) is an entry line
/// that list_entry_parse_line reads and list_entry_text writes back as the
/// same characters: no leading blank, single spaces between the fields, a
/// size in the writer's decimal form, a date in "%02d-%02d-%02d" form, a
/// name of at most 12 characters, an uploader in upper case. Sets `name`.
/// False says nothing more than "not sure": the parse decides.
bool entry_line_as_written(const char* line, size_t length, NameSpan* name);

/// True when `line` is a description line ("!" or "!>") that is written
/// back as it stands: no leading blank, no "*", a text that is not cut.
bool description_line_as_written(const char* line, size_t length);
