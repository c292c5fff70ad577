#include "tavrod/config/work_path_check.h"

#include <vector>

#include "tavrod/dos/file_ops.h"
#include "tavrod/dos/host_path.h"
#include "tavrod/dos/path_text.h"

namespace {

/// The absolute host path `path` (DOS form) names, with "." and ".."
/// resolved and the links of the part that exists followed, so that two
/// spellings of one directory give one text. "" when it has no host path.
std::string canonical(const std::string& path) {
  std::string host;
  if (!dos::to_host(path, &host) || host.empty()) {
    return "";
  }
  if (host[0] != '/') {
    host = dos::current_directory() + "/" + host;
  }
  std::vector<std::string> parts;
  size_t pos = 0;
  while (pos <= host.size()) {
    size_t slash = host.find('/', pos);
    if (slash == std::string::npos) {
      slash = host.size();
    }
    std::string part = host.substr(pos, slash - pos);
    if (part == "..") {
      if (!parts.empty()) {
        parts.pop_back();
      }
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    pos = slash + 1;
  }
  // The longest part that exists is resolved by the kernel.
  for (size_t n = parts.size() + 1; n-- > 0;) {
    std::string prefix = "/";
    for (size_t i = 0; i < n; ++i) {
      prefix += (i ? "/" : "") + parts[i];
    }
    std::string out = dos::resolved_dir(prefix);
    if (!out.empty()) {
      for (size_t i = n; i < parts.size(); ++i) {
        out += (out == "/" ? "" : "/") + parts[i];
      }
      return out;
    }
  }
  return "/";
}

/// The directory that holds the file `path` names, in canonical form.
std::string canonical_dir_of(const std::string& path) {
  dos::PathParts parts = dos::split_path(path);
  std::string dir = parts.drive + parts.dir;
  return canonical(dir.empty() ? "." : dir);
}

/// True when `inner` is `outer` or lies below it. DOS names match without
/// regard to case, so the comparison does too: it refuses more, never less.
bool at_or_below(const std::string& inner, const std::string& outer) {
  if (inner.empty() || outer.empty()) {
    return false;
  }
  std::string in = dos::upper_case(inner), out = dos::upper_case(outer);
  if (out == "/") {
    return true;
  }
  return in == out || (in.size() > out.size() && in.compare(0, out.size(), out) == 0 &&
                       in[out.size()] == '/');
}

std::string refused(const std::string& work, const std::string& host, const std::string& why) {
  return "WorkPath {" + work + "} (" + host + ") " + why +
         ": Tavrod empties and removes its work directory";
}

}  // namespace

std::string work_path_problem(const Config& config, const std::string& config_file) {
  const std::string& work = config.WorkPath;
  std::string w = canonical(work);
  if (w.empty()) {
    return "";  // a drive without a host directory: the run fails to make it
  }
  if (w == "/") {
    return refused(work, w, "is the root directory");
  }
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    std::string root = dos::drive_root(letter);
    if (!root.empty() && at_or_below(canonical(std::string(1, letter) + ":\\"), w)) {
      return refused(work, w, std::string("is or holds the root of drive ") + letter);
    }
  }
  if (at_or_below(canonical("."), w)) {
    return refused(work, w, "is or holds the current directory");
  }
  const std::pair<const std::string*, const char*> areas[] = {
      {&config.UploadArea, "UploadArea"},
      {&config.MoveArea, "MoveArea"},
      {&config.BadArcArea, "BadArcArea"},
      {&config.InfectedArea, "InfectedArea"}};
  for (const auto& [list, name] : areas) {
    if (list->empty()) {
      continue;
    }
    std::string dir = canonical_dir_of(*list);
    if (!dir.empty() && (at_or_below(dir, w) || at_or_below(w, dir))) {
      return refused(work, w, std::string("is, holds or lies in the directory of ") + name);
    }
  }
  const std::pair<const std::string*, const char*> files[] = {
      {&config_file, "the configuration file"}, {&config.LogFile, "the log"}};
  for (const auto& [file, name] : files) {
    std::string dir = file->empty() ? "" : canonical_dir_of(*file);
    if (!dir.empty() && at_or_below(dir, w)) {
      return refused(work, w, std::string("is or holds the directory of ") + name);
    }
  }
  return "";
}
