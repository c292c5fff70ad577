// `tavrod --check [cfgfile]`: everything a sysop wants to know before the
// first real run, with nothing changed anywhere.
#pragma once

#include <string>

/// Reads the configuration with its usual messages (making no directory),
/// then prints one line for each thing a run depends on: the drive table,
/// the areas, the work directory, the temporary files' directory, every
/// program the configuration would start (the scanner is run once on an
/// empty directory of its own), the log file, the upload list and each
/// upload it lists. No list, upload or log is touched and nothing is left
/// behind. Returns 0 when a run could go, else 2.
int run_check(const std::string& config_path);
