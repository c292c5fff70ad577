// Reading a list item by item in one pass over the file's read buffer, with
// one line of lookahead (dos::File::unread_line) instead of a seek back. An
// item is what one list_entry_read takes: an entry with its description
// lines, a comment line, a stray description line or a malformed line.
//
// An item that list_entry_write would write back byte for byte is only
// scanned: the record gets its `marked` flag, list_entry_complete fills
// the rest where it is wanted, and list_entry_write_as_read copies its
// bytes. Any other item is parsed into the record as it is read.
#pragma once

#include "tavrod/dos/file.h"
#include "tavrod/lists/list_entry.h"

/// The next item, with list_entry_read's codes (-1 end, 0 entry, 1 comment,
/// 2 stray description line, 3 malformed line); `entry->read` says where it
/// lay. The record is filled as list_entry_read fills it, except for an
/// item that is as_written: it gets `marked` only, until
/// list_entry_complete. Nothing else may read the list before the item
/// has been written or completed.
int list_entry_scan(ListEntry* entry, dos::File* list);

/// Fills the record with the rest of the item list_entry_scan read last.
void list_entry_complete(ListEntry* entry, dos::File* list);

/// Writes the item list_entry_scan read last as a walk writes the lines it
/// passes through: an entry or a comment as list_entry_write writes it (by
/// copying its bytes where they are what it writes), a malformed line or a
/// stray description line as it was read. 0, or -1 when the write failed.
int list_entry_write_as_read(ListEntry* entry, dos::File* list, dos::File* out);

/// Whether a walk keeps an item that is no entry (code 1, 2 or 3), the
/// item before it an entry or not. A stray description line with no entry
/// above it (at the top, under a comment or a line that is no entry) stays
/// where it is, with the lines it stands under; one under an entry is a
/// line beyond the 255 the entry holds, and goes, as it would otherwise
/// join another entry once that entry has moved away.
inline bool stays_as_read(int code, bool after_entry) {
  return code == 1 || code == 3 || (code == 2 && !after_entry);
}

/// Whether the item after one of code `code` has an entry above it.
inline bool next_after_entry(int code, bool after_entry) {
  return code == 0 || (code == 2 && after_entry);
}
