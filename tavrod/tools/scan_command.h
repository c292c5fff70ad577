// The virus scan of the work directory.
#pragma once

#include <string>

/// The scanner's exit code (or -1 when it could not be started) of the last
/// scan that failed.
extern int scan_exit_status;

/// 0 clean, 1 infected (exit code 10 or 13), -1 the scan failed.
int scan_work_dir(const std::string& dir);
