#include "tavrod/lists/sort_notes.h"

#include <algorithm>
#include <new>

#include "tavrod/lists/list_scan.h"
#include "tavrod/lists/sort_scan.h"

namespace {

bool is_stretch(const SortKey& key) { return key.length == 0; }

/// What follows the last note was not copied: the last noted entry
/// becomes the start of a stretch, or one begins where the notes end.
void begin_stretch(SortNotes* notes) {
  if (notes->keys.empty()) {
    SortKey start;
    start.position = static_cast<uint64_t>(notes->end);
    notes->keys.push_back(start);
  } else if (!is_stretch(notes->keys.back())) {
    notes->keys.back().length = 0;
  }
}

/// Scans the stretch from `from` to `stop` (the list's end when `last`):
/// keys to `*keys`, heads to `*heads`. False when an item does not end
/// where the stretch does.
bool scan_stretch(dos::File* list, ListEntry* entry, off_t from, off_t stop, bool last,
                  std::vector<SortKey>* keys, std::vector<off_t>* heads) {
  if (!list->seek(from)) {
    return false;
  }
  bool after_entry = false;
  while (last || list->tell() < stop) {
    off_t at = list->tell();
    int code = list_entry_scan(entry, list);
    if (code == -1) {
      break;
    }
    if (code == 0) {
      keys->push_back(scanned_entry_key(entry, list, at));
    } else if (stays_as_read(code, after_entry)) {
      heads->push_back(at);
    }
    after_entry = next_after_entry(code, after_entry);
    if (entry->read.parsed) {
      list_entry_clear(entry);
    }
  }
  return !list->error() && (last || list->tell() == stop);
}

/// Merges `extra` into the first `kept` keys of `*keys`, both in list
/// order, from the back so that no third table is needed.
void merge_by_position(std::vector<SortKey>* keys, size_t kept, const std::vector<SortKey>& extra) {
  keys->resize(kept + extra.size());
  size_t i = kept, j = extra.size(), to = keys->size();
  while (j > 0) {
    if (i > 0 && (*keys)[i - 1].position > extra[j - 1].position) {
      (*keys)[--to] = (*keys)[--i];
    } else {
      (*keys)[--to] = extra[--j];
    }
  }
}

/// Keys are noted no more: the sort makes them from the list.
void give_up(SortNotes* notes) {
  std::vector<SortKey>().swap(notes->keys);
  notes->given_up = true;
}

// An entry of a list takes at least this many bytes, but for lists of
// hardly anything but names; those grow the table as it fills.
const off_t k_entry_bytes_least = 40;

}  // namespace

void sort_notes_start(SortNotes* notes, off_t list_bytes) {
  try {
    off_t entries = std::max<off_t>(list_bytes, 0) / k_entry_bytes_least;
    notes->keys.reserve(static_cast<size_t>(entries) + 16);
  } catch (const std::bad_alloc&) {
    give_up(notes);
  }
}

void sort_note_entry(SortNotes* notes, const ListEntry* entry, const dos::File& in, off_t at) {
  if (notes->given_up || entry->read.code != 0) {
    return;
  }
  // The key a scan of the new list makes there; an entry that is not
  // copied as it stands leaves a gap, which the next note makes a stretch.
  SortKey key = scanned_entry_key(entry, &in, entry->read.first.start);
  if ((key.length & k_copy) == 0) {
    return;
  }
  key.position = static_cast<uint64_t>(at);
  try {
    if (at != notes->end) {
      begin_stretch(notes);
    }
    notes->keys.push_back(key);
  } catch (const std::bad_alloc&) {
    give_up(notes);
    return;
  }
  notes->end = at + static_cast<off_t>(key_length(key));
}

bool collect_noted_keys(dos::File* list, off_t bytes, SortNotes* notes, std::vector<SortKey>* keys,
                        std::vector<off_t>* heads) {
  off_t end = sorted_end(list, bytes);
  std::vector<SortKey> table;
  table.swap(notes->keys);
  if (notes->given_up || table.empty() || notes->end > end) {
    return false;
  }
  if (notes->end < end && !is_stretch(table.back())) {
    // Lines were written after the last noted entry.
    table.back().length = 0;
  }
  // A stretch is read in one thread: when most of the list is one, the
  // scan of the whole list in two halves is faster.
  off_t stretched = 0;
  for (size_t i = 0; i < table.size(); ++i) {
    if (is_stretch(table[i])) {
      off_t stop = i + 1 < table.size() ? static_cast<off_t>(table[i + 1].position) : end;
      stretched += stop - static_cast<off_t>(table[i].position);
    }
  }
  if (stretched > end / 4) {
    return false;
  }
  EntryPtr entry(list_entry_new());
  if (!entry) {
    return false;
  }
  std::vector<SortKey> extra;
  size_t kept = 0;
  for (size_t i = 0; i < table.size(); ++i) {
    if (!is_stretch(table[i])) {
      table[kept++] = table[i];
      continue;
    }
    bool last = i + 1 == table.size();
    off_t stop = last ? end : static_cast<off_t>(table[i + 1].position);
    if (!scan_stretch(list, entry.get(), static_cast<off_t>(table[i].position), stop, last, &extra,
                      heads)) {
      heads->clear();
      return false;
    }
  }
  merge_by_position(&table, kept, extra);
  keys->swap(table);
  return true;
}
