// The old forms of uploads repacked into another kind. The packer makes the
// new archive beside the old upload, which the list still names, so the old
// form is deleted only once an entry naming the new one is in a list: the
// destination's (Move mode), or the rewritten upload list once it is in
// place. The journal "$TAVROD$.RPK" in the current directory, locked while
// the run lives, records each repack before its packer starts, so that the
// run after one that was killed knows which archive beside a listed upload
// is the leftover of a repack, and which old form has been replaced.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

/// The journal's name, in the current directory.
const char* const k_repack_journal = "$TAVROD$.RPK";

/// Records the repack of `old_path` into the new file `new_path` (DOS form)
/// before the packer runs; with `keep_old` the old form stays when the new
/// one is listed (a self-extracting upload). False when it cannot be
/// recorded: the upload is then not repacked.
bool repack_journal_begin(const std::string& old_path, const std::string& new_path,
                          bool keep_old = false);

/// The repack just begun left no new archive: the packer made none, or
/// the one it made was refused and has been removed.
void repack_journal_cancel();

/// How many repacks the run has recorded: the mark before an upload.
size_t repack_journal_mark();

/// The repacks recorded since `mark` have their entries in a destination
/// list: their old forms are deleted now.
void repack_journal_commit(size_t mark);

/// The rewritten upload list is in place: every old form still waiting is
/// deleted, and the journal goes.
void repack_journal_commit_all();

/// The run ends without its rewritten list: the new archives still waiting
/// are deleted (their old forms stay, as the list names them) and the
/// journal goes. Harmless when repeated.
void repack_journal_undo();

/// Sets right what a run that was killed recorded in a journal that nobody
/// holds: an old form whose new one was committed, or moved into its area
/// (`moved`: the sources of such moves), goes; a new archive whose old form
/// is still there otherwise goes; then the journal goes.
void repack_journal_recover(const std::vector<std::string>& moved);
