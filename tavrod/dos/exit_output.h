// What the process leaves on standard output when it ends. A cron job
// mails whatever a run prints; a quiet run keeps its output back and shows
// it only when something went wrong, and the last line of a run tells its
// exit status, which only the exit itself knows.
#pragma once

namespace dos {

/// Opens /dev/null on standard input, output or error where the caller
/// left it closed: the next file opened would take its number, and what is
/// printed would go into a log or a list.
void keep_standard_descriptors();

/// True when standard output is a terminal (a sysop watches the run).
bool standard_output_is_terminal();

/// From now on standard output goes into memory (a file on no disk), also
/// what others print through stdio, until release_output. False when it
/// cannot be held (then it goes out as usual).
bool hold_output();

/// Puts the real standard output back; what was held is written to it when
/// `show` is set, else dropped. Does nothing when nothing is held.
void release_output(bool show);

/// Calls `handler` with the exit status when the process ends through exit
/// or a return from main. Handlers run in the reverse order of their
/// registration, atexit's included.
void at_exit_with_status(void (*handler)(int status));

}  // namespace dos
