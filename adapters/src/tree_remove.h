// Removal of what an unpack left, at any depth: only two directories are
// open at a time, and the walk climbs back through "..", which in a real
// directory (never a link) is always its parent.
#pragma once

#include <string>

namespace adapter {

/// Removes everything inside the directory open as `dir_fd`, dot files and
/// directories without permissions included; never follows a link. False
/// when something stayed.
bool empty_directory(int dir_fd);

/// Removes `name` inside `parent_fd` with everything in it.
bool remove_tree(int parent_fd, const std::string& name);

}  // namespace adapter
