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
/// copying its bytes where they are what it writes), a malformed line as
/// it was read, a stray description line not at all. 0, or -1 when the
/// write failed.
int list_entry_write_as_read(ListEntry* entry, dos::File* list, dos::File* out);
