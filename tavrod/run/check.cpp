/*
 * Runs the set-up check from the reading of the configuration to the exit status. The
 * configuration is read first, with could_make_dir in place of the making of directories, because
 * the checks that follow take their paths from g_config. They share one CheckReport: check_line
 * prints each finding and counts warnings and problems in it, and once the checks have run the
 * problem count alone decides the result. place_text, directory_of and kind_name give the checks
 * common wording and path handling.
 */
#include "tavrod/run/check.h"

#include <cerrno>
#include <cstdio>

#include "tavrod/config/archive_type.h"
#include "tavrod/config/read_config.h"
#include "tavrod/console/status_screen.h"
#include "tavrod/console/console_output.h"
#include "tavrod/dos/path_text.h"
#include "tavrod/run/check_report.h"
#include "tavrod/run/entry.h"
#include "tavrod/run/exit_status.h"

namespace {

/// Instead of making an area's directory: 0 when it could be made (its
/// parent is a directory this user may write), else why not.
int could_make_dir(const std::string& path) {
  dos::PlaceInfo parent = dos::probe_place(directory_of(path));
  if (parent.type != dos::FileType::Directory) {
    // A parent that is a plain file may bring no error with it; ENOTDIR then keeps this from
    // returning 0, which would mean success.
    return parent.error != 0 ? parent.error : ENOTDIR;
  }
  return parent.writable ? 0 : EACCES;
}

}  // namespace

void check_line(CheckReport* report, Verdict verdict, const std::string& text) {
  const char* mark = "# ";
  if (verdict == Verdict::warning) {
    mark = "? ";
    ++report->warnings;
  } else if (verdict == Verdict::problem) {
    mark = "! ";
    ++report->problems;
  }
  printf("%s%s\n", mark, text.c_str());
  // Flushed line by line, so that in a pipe or file the findings so far are out before the next
  // check, which may take long.
  fflush(stdout);
}

std::string place_text(const dos::PlaceInfo& place) {
  if (place.host.empty()) {
    return "its drive has no directory in TAVROD_DRIVES";
  }
  std::string text = place.host + ": ";
  switch (place.type) {
    case dos::FileType::Missing:
      return text + (place.is_link ? "a symbolic link to nothing" : "missing");
    case dos::FileType::Directory:
      text += "directory";
      break;
    case dos::FileType::Regular:
      text += "file";
      break;
    default:
      text += "neither a file nor a directory";
      break;
  }
  if (place.is_link) {
    text += " (through a symbolic link)";
  }
  text += place.writable ? ", writable" : place.readable ? ", read-only for this user" : ", not readable for this user";
  return text + ", owner " + place.owner;
}

std::string directory_of(const std::string& path) {
  dos::PathParts parts = dos::split_path(path);
  std::string dir = parts.dir;
  // A lone separator is the root and stays. Elsewhere it goes, so that a second call on the result
  // climbs one level more, as check_area needs.
  if (dir.size() > 1 && dos::is_separator(dir.back())) {
    dir.pop_back();
  }
  return parts.drive + (dir.empty() && parts.drive.empty() ? "." : dir);
}

std::string kind_name(int kind) {
  // Takes what stands between the first character and the bracket: "[ZIP]" has its "]" at 4, so 3
  // characters from 1 give "ZIP". The kind is an index here, so SfxBit must be masked off before.
  std::string tag = KindTags[kind];
  return tag.substr(1, tag.find(']') - 1);
}

int run_check(const std::string& config_path) {
  // Started programs draw into a screen that nobody sees.
  console_open_model(25, nullptr);
  draw_status_screen();
  ConfigReadOptions options;
  options.make_area_dir = could_make_dir;
  int read = read_config_file(config_path, options);
  if (read < 0) {
    report_config_unopened(config_path);
    return k_exit_config;
  }
  printf("Checking the set-up of %s; nothing is changed.\n", config_path.c_str());
  CheckReport report;
  if (read != 0) {
    check_line(&report, Verdict::problem, "The configuration has errors (above)");
  }
  check_drives(&report);
  check_areas(&report);
  check_work_dir(&report, config_path);
  check_own_files(&report, config_path);
  check_temp_dir(&report);
  check_programs(&report);
  check_log_file(&report);
  check_comment_files(&report);
  check_upload_list(&report);
  if (report.problems == 0) {
    printf("Check passed: a run could go (%d warning%s).\n", report.warnings,
           report.warnings == 1 ? "" : "s");
    return k_exit_ok;
  }
  printf("Check failed: %d problem%s (\"!\" lines), %d warning%s.\n", report.problems,
         report.problems == 1 ? "" : "s", report.warnings, report.warnings == 1 ? "" : "s");
  return k_exit_config;
}
