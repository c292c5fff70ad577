// Where the work directory may be. Tavrod empties and removes what it
// unpacks there, so WORKPATH must never name a place that holds anything
// else: the root, a drive's root, the current directory or one above it, an
// area's directory or one above or below it, or the directory of the
// configuration file or of the log.
#pragma once

#include <string>

#include "tavrod/config/config.h"

/// "" when `config.WorkPath` may be the work directory; otherwise why not,
/// as one line for the sysop. `config_file` is the configuration file as
/// it was named.
std::string work_path_problem(const Config& config, const std::string& config_file);
