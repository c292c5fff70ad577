// What a killed run leaves running: tavrod's children have sessions of their
// own and end a moment later, on their terminal's hang-up. A test that
// checks the files of a killed run, or starts the next run, first waits for
// them, as a sysop's next run would come after them.
#pragma once

namespace e2e {

/// Makes this process the parent of every orphaned descendant, so that
/// wait_for_descendants sees them.
void adopt_orphans();

/// Reaps every child, adopted orphans included, until none is left; false
/// when some are still running after `seconds`.
bool wait_for_descendants(int seconds);

/// True when the process `pid` no longer runs (gone, or a zombie).
bool process_ended(int pid);

}  // namespace e2e
