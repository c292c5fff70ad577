// The last lines that a started program wrote. Its output scrolls through
// the Executable History box and is gone; when the program fails in a way
// that decides an upload's fate or stops the run, its last words ("no
// signature database", "7zz is not installed") follow the "!" line in the
// log, so that the sysop learns why.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

/// The most lines kept.
const size_t k_program_tail_lines = 10;

/// A program starts: its lines replace the last one's.
void program_tail_start();

/// Output as the program writes it: escape sequences are dropped, a
/// carriage return starts its line again, blank lines are not kept.
void program_tail_add(const char* data, size_t n);

/// The program has ended with `exit_code` (-1: it could not be started).
void program_tail_finish(int exit_code);

/// The last lines of the last program (at most k_program_tail_lines), the
/// one it left without a line end included.
std::vector<std::string> program_tail_lines();

/// Writes the last program's lines into the log, indented, after the "!"
/// line that tells of its failure: only when it failed (an exit code other
/// than 0) and only once for each program.
void log_program_tail();
