// A look at a place without touching it, for the set-up check: is it
// there, what is it, may this user read and write it, and whose is it.
#pragma once

#include <string>

#include "tavrod/dos/file_ops.h"

namespace dos {

struct PlaceInfo {
  std::string host;                   // "" when the drive has no directory
  FileType type = FileType::Missing;  // what it names, links followed
  bool is_link = false;               // the name itself is a symbolic link
  bool readable = false;              // by this process's user
  bool writable = false;
  std::string owner;                  // user name, or the number
  int error = 0;                      // errno of a look that failed
};

/// Looks at `path` (DOS form, mapped through the drive table).
PlaceInfo probe_place(const std::string& path);

/// The room left on the file system that holds `path`: bytes and files
/// this user may still take. False when it cannot be asked.
bool room_left(const std::string& path, unsigned long long* bytes, unsigned long long* files);

/// A new, empty, private directory below $TMPDIR (or /tmp), in host form;
/// "" when none can be made. The caller removes it.
std::string make_scratch_dir();

}  // namespace dos
