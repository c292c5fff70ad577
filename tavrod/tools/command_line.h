// Building the command lines of outside programs.
#pragma once

#include <string>

/// A path as it goes into a child's command line: the host path; one that
/// would begin with "-" is written "./-..." so that no tool takes it for an
/// option.
std::string command_path(const std::string& path);

/// Logs the command at level 1 with `log_format` (one "%s"), shows
/// "CmdLine: <command>" in the status field, and runs it. A program that
/// ran into the time limit is logged with "! Program timed out" and its
/// last lines.
int run_logged(const char* log_format, const std::string& command, bool full_screen = false);
