// Sort keys noted while the walk writes the new list, so that the sort
// that follows need not read the whole list once more to make them.
#pragma once

#include <sys/types.h>

#include <vector>

#include "tavrod/dos/file.h"
#include "tavrod/lists/list_entry.h"
#include "tavrod/lists/sort_key.h"

/// In list order: the key of each entry that was copied as it stood and,
/// as a key of length 0, the start of each stretch that was written
/// otherwise (changed entries, comments, carried lines). The sort reads
/// the stretches itself; the entry before a stretch is read with it, as
/// the stretch's first line might have continued it.
struct SortNotes {
  std::vector<SortKey> keys;
  off_t end = 0;       // where the bytes of the last noted entry end
  bool given_up = false;  // memory ran out: the sort makes its own keys
};

/// Room for the keys of a list of about `list_bytes`, taken as address
/// space only: memory is used as the keys fill it.
void sort_notes_start(SortNotes* notes, off_t list_bytes);

/// Notes the entry that list_entry_scan read last from `in` and that
/// list_entry_write_as_read has just written to the new list at offset
/// `at`: its key when it was copied as it stood, else a stretch.
void sort_note_entry(SortNotes* notes, const ListEntry* entry, const dos::File& in, off_t at);

/// The keys of `list` (read up to `bytes`, -1 for all of it), which the
/// notes were made for, in `*keys`, and where its comment lines and lines
/// that are no entry begin in `*heads`. The notes' table is used up either
/// way. The stretches are scanned and checked to end where the next noted
/// entry begins. False, with `*keys` untouched, when the notes do not fit
/// the list as it is or leave most of it to be scanned: the keys are then
/// made from the list alone.
bool collect_noted_keys(dos::File* list, off_t bytes, SortNotes* notes, std::vector<SortKey>* keys,
                        std::vector<off_t>* heads);
