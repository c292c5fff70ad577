/*
 * Gives a place on the host one absolute text and tells whether one such text lies below another.
 * absolute_host maps and completes the path, and canonical_path then removes "." and ".." and has
 * links followed. at_or_below compares plain strings without looking at the disk.
 */
#include "tavrod/dos/host_dirs.h"

#include <vector>

#include "tavrod/dos/file_ops.h"
#include "tavrod/dos/host_path.h"

namespace dos {

std::string absolute_host(const std::string& path) {
  std::string host;
  if (!to_host(path, &host) || host.empty()) {
    return "";
  }
  while (host.size() > 1 && host.back() == '/') {
    host.pop_back();
  }
  if (host[0] != '/') {
    std::string cwd = current_directory();
    host = (cwd == "/" ? "" : cwd) + "/" + (host == "." ? "" : host);
    while (host.size() > 1 && host.back() == '/') {
      host.pop_back();
    }
  }
  return host;
}

std::string canonical_path(const std::string& path) {
  std::string host = absolute_host(path);
  if (host.empty()) {
    return "";
  }
  std::vector<std::string> parts;
  size_t pos = 0;
  while (pos <= host.size()) {
    size_t slash = host.find('/', pos);
    if (slash == std::string::npos) {
      slash = host.size();
    }
    std::string part = host.substr(pos, slash - pos);
    // Taken out as text before links are followed: "/a/link/.." gives "/a". At the root it has no
    // effect.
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
    // For "/srv/new/x" with only "/srv" there, n goes 3, 2, 1; then "new" and "x" are added as
    // written.
    std::string out = resolved_dir(prefix);
    if (!out.empty()) {
      for (size_t i = n; i < parts.size(); ++i) {
        out += (out == "/" ? "" : "/") + parts[i];
      }
      return out;
    }
  }
  return "/";
}

bool at_or_below(const std::string& inner, const std::string& outer) {
  // The "/" after the prefix keeps "/srv/bbs2" from counting as below "/srv/bbs"; an outer "/"
  // already ends in it and needs its own case.
  return !outer.empty() && (inner == outer || outer == "/" ||
                            (inner.size() > outer.size() &&
                             inner.compare(0, outer.size(), outer) == 0 &&
                             inner[outer.size()] == '/'));
}

}  // namespace dos
