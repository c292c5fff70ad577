// The configuration file reader and the area check.
#pragma once

#include <string>

/// Reads the configuration file into g_config, reporting every bad line on
/// standard output; ends the process with status 2 when anything was
/// reported. Returns false, having printed and changed nothing, when the
/// file itself cannot be opened (the caller decides what then happens).
bool read_config(const std::string& path);

/// 0 when the directory of the list file `list_path` exists or, with
/// `create`, could be made (its parents are not made); 1 otherwise.
int check_area_dir(const std::string& list_path, bool create);
