#include "tavrod/config/log_file_check.h"

#include <utility>

#include "tavrod/dos/file_ops.h"
#include "tavrod/dos/host_dirs.h"
#include "tavrod/dos/path_text.h"

namespace {

/// The place a file name stands for: its directory in canonical form and
/// its name. DOS names match without regard to case, so the comparison
/// does too: it refuses more, never less. "" when it has no host path.
std::string place_key(const std::string& path) {
  dos::PathParts parts = dos::split_path(path);
  std::string dir = parts.drive + parts.dir;
  std::string canonical = dos::canonical_path(dir.empty() ? "." : dir);
  if (canonical.empty()) {
    return "";
  }
  return dos::upper_case(canonical + (canonical == "/" ? "" : "/") + parts.name + parts.ext);
}

}  // namespace

std::string log_file_problem(const Config& config, const std::string& config_file) {
  const std::string& log = config.LogFile;
  std::string key = log.empty() ? "" : place_key(log);
  if (key.empty()) {
    return "";  // no log, or one that cannot be opened: the run keeps none
  }
  // Another name for the same file (a hard link) is the same file.
  std::string identity = dos::file_identity(log);
  const std::pair<const std::string*, const char*> files[] = {
      {&config.UploadArea, "the list of UploadArea"},
      {&config.MoveArea, "the list of MoveArea"},
      {&config.BadArcArea, "the list of BadArcArea"},
      {&config.InfectedArea, "the list of InfectedArea"},
      {&config_file, "the configuration file"},
      {&config.CommentFile, "the ZIP comment file"},
      {&config.GifCommentFile, "the GIF comment file"}};
  for (const auto& [file, what] : files) {
    if (file->empty()) {
      continue;
    }
    if (place_key(*file) == key || (!identity.empty() && dos::file_identity(*file) == identity)) {
      return "LogFile {" + log + "} (" + dos::absolute_host(log) + ") is " + what +
             ": every run appends its log to it";
    }
  }
  return "";
}
