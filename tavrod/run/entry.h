// Program entry: command line, shut-down and the break handler.
#pragma once

#include <string>

/// Removes the switch groups ("-" or "/" first) from the arguments and
/// returns how many are left, the program name included. "?" in a group
/// prints the usage text and ends with status 5; "D" or "d" sets DebugMode.
/// The Linux switches ("--help", "-h", ...) are taken by run_options.h;
/// after "--" every word is a file name.
int parse_command_line(int argc, char** argv);

/// The configuration file cannot be opened: says why, with the usage line.
void report_config_unopened(const std::string& path);

/// Deletes leftover temporary lists, closes the log, leaves the terminal
/// usable. Harmless when run twice.
void shutdown_handler();

/// Sets break_requested; acts once.
void on_break(int signal_number);

extern const char* const k_usage_text;
