// One entry of a file list and the only code that reads and writes the list
// format. One record is allocated per list walk and reused for every line.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "tavrod/dos/file.h"

const int k_max_desc_lines = 255;

/// A description line: its text without the "!" or "!>" prefix (none when
/// the slot is unused), and its kind: 1 ordinary ("!"), 0 information ("!>").
struct DescLine {
  std::optional<std::string> text;
  int kind = 0;
};

/// Where list_entry_scan found the item it read last (see list_scan.h).
/// The offsets are the list's; the bytes stay in its buffer until the next
/// read of it.
struct ItemInList {
  int code = -1;             // list_entry_read's code for the item
  dos::LineView first;       // its first line
  off_t end = 0;             // the offset after its last line
  int lines = 0;             // entry line and description lines
  bool as_written = false;   // its bytes are what list_entry_write writes
  bool parsed = false;       // the record's fields hold the item
  size_t name_at = 0;        // the name in the first line, when as_written
  size_t name_length = 0;
};

/// Line 0 is the description on the entry line itself; lines 1..254 the
/// continuation lines. The record owns its texts. `size` is 64-bit so that
/// a file over 2 GB keeps its size; `name` holds at most 12 characters.
struct ListEntry {
  int marked = 0;
  std::optional<std::string> path;
  long long size = 0;
  char date[9] = {};
  char name[13] = {};
  std::optional<std::string> uploader;
  std::array<DescLine, k_max_desc_lines> lines;
  int line_count = 0;  // lines from line_count on are empty
  std::optional<std::string> comment;
  ItemInList read;
};

ListEntry* list_entry_new();
void list_entry_clear(ListEntry* entry);
/// Empties only what parsing one line sets: the fields, line 0 and the
/// comment; quicker than a whole clear where no description line was read.
void list_entry_clear_line(ListEntry* entry);
void list_entry_free(ListEntry* entry);

/// -1 end of file, 0 an entry, 1 a comment line, 2 a description line where
/// an entry was expected, 3 a malformed entry line. The list is left at the
/// first line the entry did not take. (A walk over a whole list reads it
/// with list_entry_scan instead: list_scan.h.)
int list_entry_read(ListEntry* entry, dos::File* list);

/// Parses one line without its line end as list_entry_read takes the line
/// it reads first: 0 an entry line (its fields, no description lines), 1 a
/// comment line, 2 a description line, 3 a malformed entry line.
int list_entry_parse_line(ListEntry* entry, const std::string& line);

/// The record's lines as list_entry_write writes them (line feeds only).
/// The entry line always reads back as the record's fields: where its usual
/// form would not (the format is ambiguous: a name that reads as a size, a
/// description that begins like an uploader or a date), it ends in a blank,
/// or line 0's text follows as information lines ("!>", 45 characters
/// each, as many as the record has room for).
std::string list_entry_text(const ListEntry* entry);

/// The line that list_entry_read, started at `start`, has just reported as
/// malformed (code 3), as it was read, with a line end. Leaves the list
/// where that read left it.
std::string malformed_line_text(dos::File* list, off_t start);

/// False when a list line that begins with the bare file name `name`
/// would not read as an entry for that file in the list's directory: a
/// ";", "!" or "*" in front makes it a comment line, a description line or
/// a mark, and a letter and a colon make it a path on that drive. Such a
/// name keeps its directory in a list.
bool bare_name_reads_back(const std::string& name);

/// Writes the record as one or more lines with a single write; 0, or -1
/// when the write failed.
int list_entry_write(const ListEntry* entry, dos::File* list);

/// 0 when the 8-character field holds a date and was rewritten
/// "%02d-%02d-%02d"; -1 (field unchanged) when it does not hold exactly two
/// dashes or a part lies outside 0 to 99.
int normalise_date(char* date);

/// Position of the first character that is not a space, tab or NUL (or the
/// end).
size_t skip_blanks(const std::string& text);

/// Ends the text at its first line feed, if it has one.
void cut_at_newline(std::string& text);
