// Moving uploads with their entries between areas, and the file moves that
// list handling rests on.
#pragma once

#include <string>

#include "tavrod/lists/list_entry.h"

/// Copies `from` to `to`; the number of bytes copied, or -1.
long long copy_file(const std::string& to, const std::string& from);

/// Puts `from` in the place of `to`: a rename on one file system; across
/// file systems a copy beside `to`, flushed to disk, renamed into place,
/// and only then `from` deleted. `to` is never missing meanwhile. 0, or -1
/// after a log line.
int move_file(const std::string& to, const std::string& from);

/// Moves the upload into the directory of `dest_list` and adds the entry to
/// that list (at its end, or below its header with MoveAreaAtBegin); with
/// an empty `dest_list` deletes the upload. 0 when done; -1 when the upload
/// could not be moved, in which case it and its entry stay where they were
/// (the caller writes the entry back to the upload list).
int move_upload(const std::string& dest_list, ListEntry* entry);
