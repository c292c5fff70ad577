#include "tavrod/dos/file_owner.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "tavrod/dos/host_path.h"

namespace dos {

const unsigned k_permission_bits = 0777;

int get_file_owner(const std::string& path, FileOwner* owner) {
  std::string host;
  if (!to_host(path, &host)) {
    return ENOENT;
  }
  struct stat st;
  if (lstat(host.c_str(), &st) != 0) {
    return errno;
  }
  owner->mode = st.st_mode & k_permission_bits;
  owner->uid = st.st_uid;
  owner->gid = st.st_gid;
  return 0;
}

int set_file_owner(File* file, const FileOwner& owner) {
  // The owner first: a change of owner may clear mode bits.
  if (geteuid() == 0 && fchown(file->fd(), owner.uid, owner.gid) != 0) {
    return errno;
  }
  if (fchmod(file->fd(), owner.mode & k_permission_bits) != 0) {
    return errno;
  }
  return 0;
}

}  // namespace dos
