// Adding one entry to a destination list, in two steps around the move of
// the upload: `begin` opens and locks the list and makes everything ready
// (for the head, the whole new list beside the old one, flushed to disk),
// so that a list that cannot be had stops the move; `finish` then only puts
// the entry in, once the upload is in place, leaving the shortest moment
// at which a run that is killed leaves the upload in the area unlisted.
// Every failure writes its log line.
#pragma once

#include <memory>
#include <string>

#include "tavrod/dos/file.h"
#include "tavrod/lists/list_entry.h"

/// The new list of a head insertion, beside the old one.
const char* const k_head_temp = "$TAVROD$.!2!";

struct ListUpdate {
  std::string list_path;
  bool at_head = false;
  std::string text;                 // the entry's lines
  std::unique_ptr<dos::File> list;  // locked until the new entry is in place
  std::string temp_path;            // head only: the new list, beside the old
  std::unique_ptr<dos::File> temp;
};

/// Prepares to put `text` (an entry's lines, as list_entry_text gives
/// them) into the list. False (after a log line, the list unchanged) when
/// the list or its replacement cannot be opened or written.
bool list_update_begin(const std::string& list_path, bool at_head, const std::string& text,
                       ListUpdate* update);

/// Puts the entry in: appended with one write, or the new list renamed over
/// the old one. False (after a log line) when the list is unchanged.
bool list_update_finish(ListUpdate* update);

/// Gives the list up unchanged.
void list_update_abandon(ListUpdate* update);
