// The sort's writing pass: the entries in key order, in windows.
#pragma once

#include <sys/types.h>

#include <vector>

#include "tavrod/dos/file.h"
#include "tavrod/lists/list_entry.h"
#include "tavrod/lists/sort_key.h"

/// Writes the entries of `keys`, in table order, from `list` to `out`. A
/// window of keys holds about `window_bytes` of entries: their bytes are
/// read in large blocks in file order and copied (k_copy), or read again
/// and written by list_entry_write, and the window goes out in key order.
/// The list must be unchanged since the keys were made. 0, 1 when the
/// list could not be read, 2 when the output could not be written.
int write_sorted_entries(dos::File* list, dos::File* out, ListEntry* entry,
                         const std::vector<SortKey>& keys, off_t window_bytes);
