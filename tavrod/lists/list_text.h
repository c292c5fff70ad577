// What every reader and writer of list lines agrees on.
#pragma once

#include <cstddef>

// A list line is read whole up to 64 KiB. Tavrod itself writes lines
// longer than a DOS read of 254 characters took (a widened date, a size
// and date added, the longer path of a moved entry, a blank behind the
// uploader); read in pieces, the end of such a line would become a line
// of its own at the next run. Beyond the bound a line is read in pieces,
// so that a list without line ends cannot take all memory.
const size_t k_line_max = 65536;

/// The text a "!>" description line holds at most, and a "!" line.
const size_t k_info_width = 45;
const size_t k_desc_width = 79;

/// The reader's blanks. A NUL separates fields as a blank does: the name
/// field holds a C string, so a name that began with a NUL would be
/// written as nothing, and the next reading would take the following field
/// for the name.
inline bool is_list_blank(char c) { return c == ' ' || c == '\t' || c == '\0'; }

/// A Ctrl-Z in front of a line is the end mark of a DOS list that was
/// appended to: before the first field it stands as a blank does, and a
/// line of nothing else is blank.
inline bool is_line_lead(char c) { return is_list_blank(c) || c == '\x1a'; }
