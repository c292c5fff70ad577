/*
 * Decides whether WORKPATH may be emptied and removed, by comparing canonical host paths with the
 * places that must survive. The checks run from the root directory to the log, and the first match
 * supplies the reason; an empty result means no objection.
 */
#include "tavrod/config/work_path_check.h"

#include "tavrod/dos/host_dirs.h"
#include "tavrod/dos/host_path.h"
#include "tavrod/dos/path_text.h"

namespace {

/// The directory that holds the file `path` names, in canonical form.
std::string canonical_dir_of(const std::string& path) {
  dos::PathParts parts = dos::split_path(path);
  std::string dir = parts.drive + parts.dir;
  // A bare file name has neither drive nor directory, so it lies in the current one.
  return dos::canonical_path(dir.empty() ? "." : dir);
}

/// DOS names match without regard to case, so the comparison does too: it
/// refuses more, never less.
bool at_or_below(const std::string& inner, const std::string& outer) {
  // A path that could not be resolved is empty and matches nothing.
  return !inner.empty() && dos::at_or_below(dos::upper_case(inner), dos::upper_case(outer));
}

std::string refused(const std::string& work, const std::string& host, const std::string& why) {
  return "WorkPath {" + work + "} (" + host + ") " + why +
         ": Tavrod empties and removes its work directory";
}

}  // namespace

std::string work_path_problem(const Config& config, const std::string& config_file) {
  const std::string& work = config.WorkPath;
  std::string w = dos::canonical_path(work);
  if (w.empty()) {
    return "";  // a drive without a host directory: the run fails to make it
  }
  if (w == "/") {
    return refused(work, w, "is the root directory");
  }
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    std::string root = dos::drive_root(letter);
    // Letters without a host directory are skipped.
    if (!root.empty() && at_or_below(dos::canonical_path(std::string(1, letter) + ":\\"), w)) {
      return refused(work, w, std::string("is or holds the root of drive ") + letter);
    }
  }
  if (at_or_below(dos::canonical_path("."), w)) {
    return refused(work, w, "is or holds the current directory");
  }
  for (const auto& [list, name] : area_lists(config)) {
    if (list->empty()) {
      continue;
    }
    std::string dir = canonical_dir_of(*list);
    // Areas are compared both ways, so a work directory inside an area is refused too.
    if (!dir.empty() && (at_or_below(dir, w) || at_or_below(w, dir))) {
      return refused(work, w, std::string("is, holds or lies in the directory of ") + name);
    }
  }
  const std::pair<const std::string*, const char*> files[] = {
      {&config_file, "the configuration file"}, {&config.LogFile, "the log"}};
  for (const auto& [file, name] : files) {
    std::string dir = file->empty() ? "" : canonical_dir_of(*file);
    // One way only: with the log in C:\LOGS, C:\LOGS is refused but C:\LOGS\WORK is allowed.
    if (!dir.empty() && at_or_below(dir, w)) {
      return refused(work, w, std::string("is or holds the directory of ") + name);
    }
  }
  return "";
}
