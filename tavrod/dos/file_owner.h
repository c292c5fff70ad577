// A file's permission bits and owner, noted from one file and given to
// another: a file that takes another's place (a repacked archive for the
// old upload) must stay as readable and writable to the BBS as that was.
#pragma once

#include <string>

#include "tavrod/dos/file.h"

namespace dos {

struct FileOwner {
  unsigned mode = 0;  // the permission bits, 0777 at most
  unsigned uid = 0;
  unsigned gid = 0;
  std::string acl;    // the access ACL's bytes, "" when the file has none
};

/// The permission bits, owner and group of the file that `path` names (a
/// link is not followed). 0 or an errno.
int get_file_owner(const std::string& path, FileOwner* owner);

/// Gives the open file `file` the owner and group of `owner` when this
/// process runs as root (no other user may give a file away), then its
/// permission bits and its access ACL (which names further users and
/// groups, and whose mask the group bits show). 0 or an errno.
int set_file_owner(File* file, const FileOwner& owner);

/// Gives `file` the permission bits of the file `like` (DOS form) and, as
/// root, its owner and group: a list that takes another's place keeps what
/// the BBS set. False when `like` cannot be looked at.
bool adopt_mode_and_owner(File* file, const std::string& like);

/// For a new list at `path`: the permission bits of another file of the
/// same extension in its directory, when there is one, and, as root, the
/// directory's group.
void adopt_area_defaults(File* file, const std::string& path);

}  // namespace dos
