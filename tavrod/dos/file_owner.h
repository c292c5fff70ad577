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
};

/// The permission bits, owner and group of the file that `path` names (a
/// link is not followed). 0 or an errno.
int get_file_owner(const std::string& path, FileOwner* owner);

/// Gives the open file `file` the owner and group of `owner` when this
/// process runs as root (no other user may give a file away), then its
/// permission bits. 0 or an errno.
int set_file_owner(File* file, const FileOwner& owner);

}  // namespace dos
