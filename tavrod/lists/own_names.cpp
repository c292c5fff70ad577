#include "tavrod/lists/own_names.h"

#include <map>
#include <utility>
#include <vector>

#include "tavrod/config/config.h"
#include "tavrod/dos/file_ops.h"
#include "tavrod/dos/host_path.h"
#include "tavrod/dos/path_text.h"

namespace {

/// A file's directory as the kernel names it (links resolved) and its name
/// in upper case, so that two spellings of one DOS path compare equal.
struct Place {
  std::string dir;
  std::string name;
};

bool place_of_host(std::string host, Place* place);

bool place_of(const std::string& path, Place* place) {
  std::string host;
  if (path.empty() || !dos::to_host(path, &host) || host.empty()) {
    return false;
  }
  return place_of_host(host, place);
}

bool place_of_host(std::string host, Place* place) {
  if (host.empty()) {
    return false;
  }
  while (host.size() > 1 && host.back() == '/') {
    host.pop_back();
  }
  size_t slash = host.rfind('/');
  std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : host.substr(0, slash);
  place->name = dos::upper_case(slash == std::string::npos ? host : host.substr(slash + 1));
  // A run looks at a few directories, again and again: each is resolved once
  // (a relative one every time, as the current directory may change).
  static std::map<std::string, std::string> resolved;
  if (dir[0] != '/') {
    std::string r = dos::resolved_dir(dir);
    place->dir = r.empty() ? dir : r;
    return true;
  }
  auto it = resolved.find(dir);
  if (it == resolved.end()) {
    std::string r = dos::resolved_dir(dir);
    it = resolved.emplace(dir, r.empty() ? dir : r).first;
  }
  place->dir = it->second;
  return true;
}

const std::vector<std::pair<Place, std::string>>& configured_files() {
  static std::vector<std::pair<Place, std::string>> files;
  static bool made = false;
  if (made) {
    return files;
  }
  made = true;
  for (const auto& [path, what] : named_files(g_config)) {
    Place place;
    if (place_of(*path, &place)) {
      files.push_back({place, what});
    }
  }
  return files;
}

}  // namespace

bool is_tavrod_name(const std::string& name) {
  std::string up = dos::upper_case(name);
  if (up.compare(0, 9, "$TAVROD$.") == 0) {
    return true;
  }
  for (const char* fixed :
       {k_result_file, k_gif_edit_temp, k_dwc_temp, k_hap_temp, k_hpk_temp}) {
    if (up == fixed) {
      return true;
    }
  }
  return false;
}

namespace {

std::string tavrod_file_in(const Place& place) {
  if (is_tavrod_name(place.name)) {
    return "a name Tavrod keeps for its own files";
  }
  for (const auto& [file, what] : configured_files()) {
    if (file.dir == place.dir && file.name == place.name) {
      return what;
    }
  }
  return "";
}

}  // namespace

std::string tavrod_file_at(const std::string& path) {
  Place place;
  return place_of(path, &place) ? tavrod_file_in(place) : "";
}

std::string tavrod_file_at_host(const std::string& host) {
  Place place;
  return place_of_host(host, &place) ? tavrod_file_in(place) : "";
}
