// Temporary files that a killed run left behind. Each is locked by its
// creator for as long as it exists, so one that nobody holds is a leftover:
// the next run removes it, and never a file of a run that is still alive.
#pragma once

/// Removes the leftovers that nobody holds: in the current directory the
/// sort output and the image test's result file; in the directory of each
/// area's list a head insertion's new list, a copy across file systems, the
/// image utility's new GIF and the adapters' directories. Called once the
/// run holds its temporary list, so that no other run walks in this
/// directory.
void remove_stale_files();
