#include "tavrod/run/upload_place.h"

#include "tavrod/config/archiver_table.h"
#include "tavrod/config/config.h"
#include "tavrod/config/remap.h"
#include "tavrod/dos/file_ops.h"
#include "tavrod/dos/host_dirs.h"
#include "tavrod/dos/path_text.h"
#include "tavrod/files/file_helpers.h"
#include "tavrod/files/run_record.h"
#include "tavrod/lists/own_names.h"

namespace {

bool is_bare_name(const std::string& path) {
  return path.find('\\') == std::string::npos && path.find('/') == std::string::npos &&
         !dos::has_drive(path);
}

/// The host directory that holds `host`, its links resolved ("" when it
/// has none).
std::string resolved_parent(const std::string& host) {
  size_t slash = host.rfind('/');
  return dos::resolved_dir(slash == 0 ? "/" : host.substr(0, slash));
}

/// The upload area's directory, resolved once: the configuration does not
/// change during a run.
const std::string& area_dir() {
  static std::string dir;
  static bool made = false;
  if (!made) {
    made = true;
    std::string list = dos::absolute_host(g_config.UploadArea);
    dir = list.empty() ? "" : resolved_parent(list);
  }
  return dir;
}

}  // namespace

std::string upload_dir_of(const std::string& upload_list) {
  dos::PathParts parts = dos::split_path(upload_list);
  std::string dir = parts.drive + parts.dir;
  if (dos::has_drive(dir)) {
    dir[0] = dos::lower_char(dir[0]);
  }
  return dir;
}

std::string upload_local_path(const std::string& path, const std::string& upload_dir) {
  if (is_bare_name(path)) {
    return upload_dir + path;  // never remapped
  }
  std::string local = path;
  remap_drive(local, false);
  return local;
}

UploadPlace place_of_upload(const std::string& path, const std::string& upload_dir) {
  UploadPlace place;
  place.bare = is_bare_name(path);
  place.list_form = place.bare ? upload_dir + path : path;
  place.local = upload_local_path(path, upload_dir);
  place.host = dos::absolute_host(place.local);
  return place;
}

std::string upload_refused(const UploadPlace& place) {
  dos::PathParts parts = dos::split_path(place.local);
  if (parts.name.empty() && parts.ext.empty()) {
    // "* FOO.ZIP": what follows a mark is the path, and a blank ends it.
    return "the entry names no file (a blank right after a \"*\" leaves its path empty)";
  }
  if (is_tavrod_name(parts.name + parts.ext)) {
    return "{" + place.local + "} bears a name Tavrod keeps for its own files";
  }
  std::string own = tavrod_file_at_host(place.host);
  if (!own.empty()) {
    return "{" + place.local + "} is " + own;
  }
  // A bare name lies in the area by construction (unless it is "." or
  // ".."); a path must lead there.
  bool checked = !place.bare || parts.name.empty() || parts.name[0] == '.';
  if (checked && !place.host.empty() && !dos::at_or_below(resolved_parent(place.host), area_dir())) {
    return "{" + place.local + "} (" + place.host + ") lies outside the upload area";
  }
  return "";
}

std::string repack_target(const std::string& list_form) {
  std::string target = list_form;
  change_extension(target, KindExtensions[g_config.RepackType]);
  remap_drive(target, false);
  return target;
}
