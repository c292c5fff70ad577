// Where a symbolic link that an unpack left really leads: resolved through
// the tree as it stands (links within it followed), as the kernel would,
// with a name that does not exist taken as written.
#pragma once

#include <string>

namespace adapter {

/// True when the link `link` (relative to the directory `root_fd`) resolves
/// to a place inside that directory.
bool link_stays_inside(int root_fd, const std::string& link);

}  // namespace adapter
