// Where the log may be. Every run appends to it, so it must never be a file
// that Tavrod reads or rewrites: a list, the configuration, a comment file.
// A slip such as LOGFILE TAVROD.CFG would otherwise add each run's log to
// the configuration, and LOGFILE naming an area's list would give the BBS
// log lines for entries.
#pragma once

#include <string>

#include "tavrod/config/config.h"

/// "" when `config.LogFile` may be the log; otherwise why not, as one line
/// for the sysop. `config_file` is the configuration file as it was named.
std::string log_file_problem(const Config& config, const std::string& config_file);
