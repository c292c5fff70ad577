// Program entry: command line, shut-down and the break handler.
#pragma once

/// Removes the switch groups ("-" or "/" first) from the arguments and
/// returns how many are left, the program name included. "?" in a group
/// prints the usage text and ends with status 5; "D" or "d" sets DebugMode.
int parse_command_line(int argc, char** argv);

/// Deletes leftover temporary lists, closes the log, leaves the terminal
/// usable. Harmless when run twice.
void shutdown_handler();

/// Sets break_requested; acts once.
void on_break(int signal_number);

extern const char* const k_usage_text;
