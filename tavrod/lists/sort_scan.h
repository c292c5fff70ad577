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

/// The keys of the entries of `list` (read up to `bytes`, -1 for all of
/// it) in `*keys`. Comment lines and lines that are
/// no entry go to `out` in list order as the walk writes them, so that the
/// list keeps its header and loses no line. False when the list cannot be
/// read. Throws bad_alloc when memory runs out.
bool collect_keys(dos::File* list, off_t bytes, dos::File* out, std::vector<SortKey>* keys);
