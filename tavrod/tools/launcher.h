// Starts an outside program from a command text and waits for it.
#pragma once

#include <string>

/// Splits `command` into words (blanks and tabs; a line feed ends it; no
/// quoting), starts the program (DOS program search, no shell) with its
/// output drawn in the Executable History box, and returns its exit code
/// 0..255 (128 + signal for a child ended by a signal), or -1 when it could
/// not be started or has more than 34 words. `full_screen` hands the real
/// terminal to the child.
int run_program(std::string command, bool full_screen);
