// The move of an upload into an area, recorded while it is under way. A
// move puts the upload into the area's directory (a rename, or a copy and
// then the removal of the source) and then adds its entry to the area's
// list: a run killed in between left the upload in the area unlisted, or,
// across file systems, in both places. "$TAVROD$.MOV" in the current
// directory, locked while the run lives, holds the last move begun, with
// the entry it adds; the run after a killed one finishes that move.
#pragma once

#include <string>
#include <vector>

/// The journal's name, in the current directory.
const char* const k_move_journal = "$TAVROD$.MOV";

/// Records the move of `from` to `to` (DOS form) and the entry `text` that
/// goes into `list` (at its head or its end), before the upload moves.
/// False when it cannot be recorded: the upload is then not moved.
/// `to_free` says that nothing stands at `to` now (as the caller has just
/// looked), which spares the journal a look of its own.
bool move_journal_begin(const std::string& from, const std::string& to, const std::string& list,
                        bool at_head, const std::string& text, bool to_free = false);

/// Why the last move_journal_begin failed, as an errno.
int move_journal_error();

/// Removes this run's journal; harmless when repeated.
void move_journal_close();

/// Finishes the move that a killed run recorded in a journal that nobody
/// holds: when the upload reached its area, its entry is added to the list
/// unless the list has it, and a source that a copy left behind is removed.
/// Returns the source of that move when it reached its area.
std::vector<std::string> move_journal_recover();
