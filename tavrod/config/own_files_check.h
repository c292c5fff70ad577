// The files a run writes never stand for another of its files. The log is
// appended to at every run and the lists are rewritten or appended to, so
// neither may be the configuration or a comment file, and the log may not
// be a list: a slip such as LOGFILE TAVROD.CFG would otherwise add each
// run's log to the configuration, and LOGFILE naming an area's list would
// give the BBS log lines for entries. Two lists may be one file: the run
// refuses what it cannot do with them upload by upload.
#pragma once

#include <string>

#include "tavrod/config/config.h"

/// "" when no written file of `config` is another of its files; otherwise
/// why, as one line for the sysop. `config_file` is the configuration file
/// as it was named.
std::string own_files_problem(const Config& config, const std::string& config_file);

/// "" when each area's list is a file's name; otherwise why not (a name
/// that ends in a backslash, or that of a directory): an area named by its
/// directory could take no entry.
std::string area_list_problem(const Config& config);
