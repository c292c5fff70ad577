// Moving uploads with their entries between areas, and the file moves that
// list handling rests on.
#pragma once

#include <string>

#include "tavrod/lists/list_entry.h"

/// A copy across file systems, made beside its target so that the finished
/// copy is renamed into place.
const char* const k_copy_temp = "$TAVROD$.!3!";

/// Copies `from` to `to`; the number of bytes copied, or -1 when a file
/// cannot be opened or a read or write fails.
long long copy_file(const std::string& to, const std::string& from);

/// Gives `path` a file of its own: a copy, made beside it and renamed into
/// its place, so that other names of the old file (a backup's hard links)
/// keep it as it was. 0, or -1 with `path` as it was.
int give_own_copy(const std::string& path);

/// How a move ended: done; not done (`to` untouched, `from` where it was);
/// or `to` in place but `from` could not be deleted.
enum class MoveResult { Done, NotMoved, SourceLeft };

/// Whether the move locks its source (deny write) while it copies it, or
/// the caller holds the source locked already and keeps it so until the
/// move is done: a second lock of our own would refuse us.
enum class SourceLock { take, held };

/// Whether a move may replace a file at `to`: a new list takes the old
/// one's place; an upload never takes the place of anything.
enum class Replace { allowed, never };

/// The move without log lines: a rename on one file system; otherwise (or
/// when the rename fails) a copy beside `to` that keeps the date, the mode
/// and (as root) the owner, is checked for its size, flushed to disk and
/// renamed into place, and only then is `from` deleted. `to` is never
/// missing meanwhile; with Replace::never, a `to` that exists (in any case
/// of letters) is never touched and the move is NotMoved.
/// Host paths of `from` and `to` that the caller has just mapped: a move
/// that never replaces takes them for its rename instead of mapping again.
struct MappedPaths {
  std::string from;
  std::string to;
};

MoveResult try_move_file(const std::string& to, const std::string& from,
                         SourceLock lock = SourceLock::take, Replace replace = Replace::allowed,
                         const MappedPaths* mapped = nullptr);

/// Puts `from` in the place of `to` (as try_move_file) and works on DOS-form
/// or host paths of any length. 0, or -1 after a log line.
int move_file(const std::string& to, const std::string& from, SourceLock lock = SourceLock::take);

/// Moves the upload into the directory of `dest_list` and adds the entry to
/// that list (at its end, or below its header with MoveAreaAtBegin); with
/// an empty `dest_list` deletes the upload. 0 when done; -1 when the upload
/// could not be moved or its entry not added, in which case it stays where
/// it was, no list names it anew and the record's path is unchanged (the
/// caller writes the entry back to the upload list).
int move_upload(const std::string& dest_list, ListEntry* entry);
