// Sorting a list by file name and removing entries that name a file twice.
#pragma once

#include <sys/types.h>

#include <string>

#include "tavrod/dos/file.h"
#include "tavrod/lists/sort_notes.h"

/// mode 0 sort, 1 remove duplicates, 2 both. A sort carries comment lines
/// and lines that are no entry to the head of the output in their order
/// (with the description lines under them); mode 1 leaves them where they
/// stand. A description line below an entry's last is dropped. Only the first `bytes` of the list
/// are read and sorted (-1: all of it), so that a caller can sort what it
/// wrote while a BBS appends behind it, and copy the rest itself. 0 done
/// (output written and flushed to disk), 1 the list cannot be opened or
/// read, 2 the output cannot be created or written (it is then removed),
/// 4 out of memory (output removed).
///
/// The list is read once to make a 24-byte key per entry, and then once
/// for each window of about `window_bytes` of sorted entries; an entry is
/// copied as it stands wherever that is what list_entry_write would write.
const off_t k_sort_window_bytes = 32 * 1024 * 1024;
int sort_file_list(const std::string& list_path, const std::string& output_path, int mode,
                   off_t bytes = -1, off_t window_bytes = k_sort_window_bytes);

/// The same for the list that `written` holds open, whose entries' keys
/// were noted in `*notes` as it was written: they stand in for the read
/// that makes the keys when `list_path` opens that file, and are used up.
int sort_written_list(const std::string& list_path, const dos::File& written, SortNotes* notes,
                      const std::string& output_path, int mode, off_t bytes,
                      off_t window_bytes = k_sort_window_bytes);
