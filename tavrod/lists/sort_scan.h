// The sort's key pass: one key per entry, in list order, made by one scan
// of the list (two scans of its halves at once when it is long).
#pragma once

#include <sys/types.h>

#include <memory>
#include <vector>

#include "tavrod/dos/file.h"
#include "tavrod/lists/list_entry.h"
#include "tavrod/lists/sort_key.h"

struct EntryDeleter {
  void operator()(ListEntry* entry) const {
    list_entry_clear(entry);
    list_entry_free(entry);
  }
};
using EntryPtr = std::unique_ptr<ListEntry, EntryDeleter>;

/// Where the sort stops reading `list`: after `bytes`, or at its end (-1).
off_t sorted_end(dos::File* list, off_t bytes);

/// The key of the file name that the path of the entry list_entry_scan
/// has just read from `list` ends in (its position 0).
SortKey path_name_key(const ListEntry* entry, const dos::File* list);

/// The key of the entry list_entry_scan has just read from `list`, which
/// reading began at `at`. It is copied by the writing pass when its bytes
/// are what the writer writes and no blank line stands before it.
SortKey scanned_entry_key(const ListEntry* entry, const dos::File* list, off_t at);

/// The comment lines and lines that are no entry that begin at `heads`,
/// to `out` as the walk writes them.
void write_heads(dos::File* list, const std::vector<off_t>& heads, dos::File* out);

/// The keys of the entries of `list` (read up to `bytes`, -1 for all of
/// it) in `*keys`. Comment lines and lines that are
/// no entry go to `out` (unless it is null) in list order as the walk
/// writes them, so that the list keeps its header and loses no line. False when the list cannot be
/// read. Throws bad_alloc when memory runs out.
bool collect_keys(dos::File* list, off_t bytes, dos::File* out, std::vector<SortKey>* keys);
