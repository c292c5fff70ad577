// The lines of `tavrod --check`, and what they share. Each line begins with
// the class mark of the log: "# " all is well, "? " a run goes but
// something will not work as the sysop may expect, "! " a run would fail.
#pragma once

#include <string>

#include "tavrod/dos/place_probe.h"

enum class Verdict { ok, warning, problem };

struct CheckReport {
  int problems = 0;
  int warnings = 0;
};

/// Prints one line and counts it.
void check_line(CheckReport* report, Verdict verdict, const std::string& text);

/// A place as the sysop wants to see it: "/srv/bbs/UPLOAD: directory,
/// writable, owner bbs", or why it is not there.
std::string place_text(const dos::PlaceInfo& place);

/// The directory that holds `path` (DOS form), without its last separator
/// unless it is a root.
std::string directory_of(const std::string& path);

/// A kind's name as its display tag shows it: "ZIP" for "[ZIP] ".
std::string kind_name(int kind);

/// The parts of the check, in the order they are printed.
void check_drives(CheckReport* report);
void check_areas(CheckReport* report);
void check_work_dir(CheckReport* report, const std::string& config_file);
void check_temp_dir(CheckReport* report);
void check_programs(CheckReport* report);
void check_log_file(CheckReport* report);
void check_comment_files(CheckReport* report);
/// A list or the log that is another of the run's files.
void check_own_files(CheckReport* report, const std::string& config_file);
void check_upload_list(CheckReport* report);
