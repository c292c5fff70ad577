#include "tavrod/config/own_files_check.h"

#include <vector>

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

struct OwnFile {
  const std::string* path;
  const char* key;       // the setting, as the sysop wrote it
  const char* what;      // what it is, for the other side of a clash
  const char* written;   // how the run writes it, or null when it only reads it
  bool list;
  std::string place;     // place_key, "" when it has no host path
  std::string identity;  // a second name of the same file has the same
};

bool same_file(const OwnFile& a, const OwnFile& b) {
  return (!a.place.empty() && a.place == b.place) ||
         (!a.identity.empty() && a.identity == b.identity);
}

/// True for an area the run files uploads into: the bad and infected
/// areas always, the destination area in Move mode.
bool files_into(const Config& config, const OwnFile& f) {
  std::string key = f.key;
  return key == "BadArcArea" || key == "InfectedArea" || (key == "MoveArea" && config.ProcessMode == 0);
}

}  // namespace

std::string area_list_problem(const Config& config) {
  for (const auto& [list, key] : area_lists(config)) {
    if (list->empty()) {
      continue;
    }
    dos::PathParts parts = dos::split_path(*list);
    if ((parts.name + parts.ext).empty() ||
        dos::identity_of(*list).type == dos::FileType::Directory) {
      return std::string(key) + " {" + *list + "} names a directory, not the file list in it (" +
             key + " " + parts.drive + parts.dir +
             (parts.name.empty() ? "" : parts.name + parts.ext + "\\") + "FILES.BBS, say)";
    }
  }
  return "";
}

std::string own_files_problem(const Config& config, const std::string& config_file) {
  // The log is looked at first, then the lists; the other files are only read.
  const std::array<NamedFile, 8> named = named_files(config);
  const std::array<AreaList, 4> areas = area_lists(config);
  std::vector<OwnFile> files = {
      {named[4].path, "LogFile", named[4].what, "every run appends its log to it", false, "", ""}};
  for (size_t i = 0; i < areas.size(); ++i) {
    files.push_back({named[i].path, areas[i].key, named[i].what,
                     i == 0 ? "the run rewrites it" : "the run appends to it", true, "", ""});
  }
  files.push_back({&config_file, "", named[5].what, nullptr, false, "", ""});
  for (size_t i = 6; i < named.size(); ++i) {
    files.push_back({named[i].path, "", named[i].what, nullptr, false, "", ""});
  }
  for (OwnFile& f : files) {
    if (!f.path->empty()) {
      f.place = place_key(*f.path);
      f.identity = dos::file_identity(*f.path);
    }
  }
  for (size_t i = 0; i < files.size(); ++i) {
    const OwnFile& w = files[i];
    if (w.written == nullptr || w.path->empty()) {
      continue;
    }
    for (size_t j = 0; j < files.size(); ++j) {
      const OwnFile& other = files[j];
      if (j == i || other.path->empty() || !same_file(w, other)) {
        continue;
      }
      // Areas may share a list, but none the upload list, which the run
      // holds while it files: a rejected upload could never leave it.
      if (w.list && other.list && (std::string(other.key) != "UploadArea" || !files_into(config, w))) {
        continue;
      }
      return std::string(w.key) + " {" + *w.path + "} (" + dos::absolute_host(*w.path) + ") is " +
             other.what + ": " + w.written;
    }
  }
  return "";
}
