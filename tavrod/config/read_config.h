// The configuration file reader and the area check.
#pragma once

#include <string>

/// Makes one directory, given in DOS form; 0 or an errno value.
using MakeDirFunction = int (*)(const std::string& path);

/// How one reading makes the area directories that its keys may create.
/// The fuzz target confines them to its own directory.
struct ConfigReadOptions {
  MakeDirFunction make_area_dir = nullptr;  // null: dos::make_dir
};

/// Reads the configuration file into g_config, reporting every bad line on
/// standard output. 0 when nothing was reported, 2 when something was, -1
/// (nothing printed or changed) when the file itself cannot be opened.
int read_config_file(const std::string& path, const ConfigReadOptions& options = {});

/// read_config_file that ends the process with status 2 when anything was
/// reported. Returns false when the file cannot be opened (the caller
/// decides what then happens).
bool read_config(const std::string& path);

/// 0 when the directory of the list file `list_path` exists or, with
/// `create`, could be made by `make` (its parents are not made); 1
/// otherwise.
int check_area_dir(const std::string& list_path, bool create, MakeDirFunction make = nullptr);

/// Prints one line of a configuration error on standard output and keeps
/// it: a run without a terminal repeats the lines on standard error, where
/// a cron job that drops standard output still sees why it stopped.
void config_error_line(const std::string& text);
/// The lines given to config_error_line so far.
const std::string& config_error_lines();
