// A walk of a directory tree by descriptor: names are never joined into
// paths that the kernel parses again, links are never followed, and one
// descriptor is open per level.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace adapter {

struct WalkEntry {
  int dir_fd;          // the directory that holds it
  std::string name;    // its name there
  std::string rel;     // its path below the top, "/"-separated
  size_t depth;        // 0 for the top's own entries
  struct stat st;      // lstat
};

enum class WalkEnd { done, stopped, unreadable, too_deep };

struct WalkOptions {
  size_t max_depth = static_cast<size_t>(-1);  // deepest directory entered
  bool make_readable = false;                  // add u+rwx to a directory before entering
};

/// The names in a directory, without "." and "..", in byte order.
bool list_directory(int dir_fd, std::vector<std::string>* names);

/// Calls `visit` for every entry below `top_fd`, a directory before what it
/// holds; `visit` returns false to stop the walk.
WalkEnd walk_tree(int top_fd, const WalkOptions& options, const std::function<bool(const WalkEntry&)>& visit);

}  // namespace adapter
