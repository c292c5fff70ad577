// The adapters' scratch directory, ".tavrod-XXXXXX": an unpack stages its
// files there inside the work directory, a packer builds its archive there
// beside the target. It is locked (flock, on descriptor 9, which the tools
// inherit) for as long as it exists: Tavrod removes one that nobody holds,
// the leftover of a run that was killed, and never one still in use.
#pragma once

#include <string>

#include "adapters/src/status.h"

namespace adapter {

struct Staging {
  Staging() = default;
  Staging(const Staging&) = delete;
  Staging& operator=(const Staging&) = delete;
  /// Removes the directory with everything in it.
  ~Staging();

  std::string path;    // parent/.tavrod-XXXXXX
  int fd = -1;         // the directory, locked; descriptor 9
  int parent_fd = -1;

  /// True when someone removed the directory from outside.
  bool gone() const;
};

/// Makes and locks a staging directory in `parent`; fails with `code`. Its
/// path is absolute: the tools that work in it run in other directories.
Status make_staging(const std::string& parent, int code, Staging* staging);

/// `path` from the root: behind the current directory when it is relative.
std::string absolute_path(const std::string& path);

}  // namespace adapter
