// The work directory's life: made for each upload and removed after it, or,
// where the sysop made it and it was found empty, emptied after each upload
// and left in place. Tavrod never empties or removes a work directory that
// holds files no run of Tavrod put there.
#pragma once

#include <string>

struct KilledRun;

/// "" when the work directory can be used now; otherwise why not, as one
/// line for the sysop (it holds files that no run of Tavrod put there, it
/// is a link, it is not a directory). Changes nothing.
std::string work_dir_problem();

/// Before the first upload, once a killed run's leftovers are gone: true
/// when the work directory can be used (a problem is logged otherwise).
bool work_dir_prepare();

/// The work directory may hold only plain files and directories: a link,
/// device, FIFO or socket could make the scan, the description import or a
/// moving packer reach outside it. `*odd` (when given) names the first
/// entry that is none, and what it is.
bool work_dir_is_plain(std::string* odd = nullptr);

/// True when the work directory is no longer there (as a directory).
bool work_dir_gone();

/// True when the work directory's file system has less room left than
/// `need` bytes (or no file left to make): an unpack that failed there may
/// have failed for want of room, which is no verdict on the upload.
bool work_dir_short_of_room(long long need);

/// Makes the work directory for one upload; false after a log line.
bool work_dir_make();

/// Empties the work directory after an upload, and removes it when this
/// run made it; false after a log line when it could not be emptied.
bool work_dir_clear();

/// What a killed run shows of its work directory is put right: one it made
/// is removed, one it found is emptied.
void work_dir_recover(const KilledRun& killed);

/// Notes the current directory as the run's own, before anything changes it.
void work_dir_note_start();

/// At any end of the run (an exit from inside an upload too): back to the
/// run's own directory, where its temporary files and records are, and the
/// work directory of an upload that did not finish emptied and removed.
void work_dir_at_exit();
