// Starts an outside program from a command text and waits for it.
#pragma once

#include <string>
#include <vector>

/// Splits `command` into words (blanks and tabs; a line feed ends it; no
/// quoting), starts the program (DOS program search, no shell) with its
/// output drawn in the Executable History box, and returns its exit code
/// 0..255 (128 + signal for a child ended by a signal), or -1 when it could
/// not be started, is empty or has more than 34 words. `full_screen` hands
/// the real terminal to the child (the screen is saved, cleared and put
/// back after a second); without a terminal it runs as the normal mode.
/// Writes nothing to the log. A program still running after PROGRAM
/// TIMEOUT seconds has its whole session ended (its code is then 128 +
/// SIGTERM or SIGKILL). Its last lines are kept (program_tail.h).
int run_program(std::string command, bool full_screen);

/// True when the last run_program ended its program at the time limit.
bool program_timed_out();

/// True when the last run_program could not start its program for want of
/// a process slot or memory (EAGAIN, ENOMEM): the machine's fault, no word
/// on the program or on what it was to read.
bool program_start_lacked_resources();

/// The words of a command as run_program splits them.
std::vector<std::string> split_command(const std::string& command);

/// The most words a command may have: the program and 33 arguments.
const size_t k_max_command_words = 34;
