// Adding one entry to a destination list, in two steps around the move of
// the upload: `begin` opens and locks the list (and, for the head, its
// replacement beside it) before the upload moves, so that a list that
// cannot be had stops the move; `finish` writes the entry once the upload
// is in place. Every failure writes its log line.
#pragma once

#include <memory>
#include <string>

#include "tavrod/dos/file.h"
#include "tavrod/lists/list_entry.h"

struct ListUpdate {
  std::string list_path;
  bool at_head = false;
  std::unique_ptr<dos::File> list;  // locked until the new entry is in place
  std::string temp_path;            // head only: the new list, beside the old
  std::unique_ptr<dos::File> temp;
};

/// False (after a log line) when the list or its replacement cannot be opened.
bool list_update_begin(const std::string& list_path, bool at_head, ListUpdate* update);

/// Writes the entry: appended with one write, or below the list's header of
/// comment and empty lines in a new list that is flushed to disk and renamed
/// over the old one. False (after a log line) when the list is unchanged.
bool list_update_finish(ListUpdate* update, const ListEntry* entry);

/// Gives the list up unchanged.
void list_update_abandon(ListUpdate* update);
