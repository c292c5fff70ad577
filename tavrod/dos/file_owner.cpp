/*
 * Copies permission bits, owner, group and access ACL from one file to another. They are read by
 * path, without following a link, into a FileOwner and applied to an open file through its
 * descriptor. adopt_mode_and_owner takes them from one named file, while adopt_area_defaults puts
 * them together from the new file itself, its directory and a sibling.
 */
#include "tavrod/dos/file_owner.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>

#include "tavrod/dos/host_path.h"
#include "tavrod/dos/path_text.h"

namespace dos {

const unsigned k_permission_bits = 0777;

namespace {

void owner_from(const struct stat& st, FileOwner* owner) {
  // The mask drops the set-user, set-group and sticky bits, so they are never carried to another
  // file.
  owner->mode = st.st_mode & k_permission_bits;
  owner->uid = st.st_uid;
  owner->gid = st.st_gid;
}

const char* const k_access_acl = "system.posix_acl_access";

int owner_of_host(const std::string& host, FileOwner* owner) {
  struct stat st;
  if (lstat(host.c_str(), &st) != 0) {
    return errno;
  }
  owner_from(st, owner);
  owner->acl.clear();
  if (S_ISREG(st.st_mode)) {
    char acl[4096];
    ssize_t n = lgetxattr(host.c_str(), k_access_acl, acl, sizeof acl);
    // A file without an ACL gives a negative result, which leaves the text empty; set_file_owner
    // then sets none.
    if (n > 0) {
      owner->acl.assign(acl, static_cast<size_t>(n));
    }
  }
  return 0;
}

}  // namespace

int get_file_owner(const std::string& path, FileOwner* owner) {
  std::string host;
  return to_host(path, &host) ? owner_of_host(host, owner) : ENOENT;
}

int set_file_owner(File* file, const FileOwner& owner) {
  // The owner first: a change of owner may clear mode bits.
  if (geteuid() == 0 && fchown(file->fd(), owner.uid, owner.gid) != 0) {
    return errno;
  }
  if (fchmod(file->fd(), owner.mode & k_permission_bits) != 0) {
    return errno;
  }
  // The ACL after the mode, whose group bits would otherwise become its mask.
  if (!owner.acl.empty() &&
      fsetxattr(file->fd(), k_access_acl, owner.acl.data(), owner.acl.size(), 0) != 0) {
    return errno;
  }
  return 0;
}

bool adopt_mode_and_owner(File* file, const std::string& like) {
  FileOwner owner;
  return get_file_owner(like, &owner) == 0 && set_file_owner(file, owner) == 0;
}

namespace {

/// The permission bits of another regular file of extension `ext` in the
/// directory `dir`; false when there is none.
bool sibling_mode(const std::string& dir, const std::string& name, const std::string& ext,
                  unsigned* mode) {
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) {
    return false;
  }
  bool found = false;
  while (struct dirent* e = readdir(d)) {
    std::string other = e->d_name;
    size_t dot = other.rfind('.');
    struct stat st;
    // The extension is compared with its dot and in upper case, so "old.lst" serves for "NEW.LST".
    // The new file's own name is passed over, as it would just give back its own bits.
    if (other != name && dot != std::string::npos && upper_case(other.substr(dot)) == ext &&
        fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) {
      *mode = st.st_mode & k_permission_bits;
      found = true;
      break;
    }
  }
  closedir(d);
  return found;
}

}  // namespace

void adopt_area_defaults(File* file, const std::string& path) {
  std::string host;
  struct stat st;
  if (!to_host(path, &host) || host.empty() || fstat(file->fd(), &st) != 0) {
    return;
  }
  FileOwner mine, dir_owner;
  owner_from(st, &mine);
  std::string dir, name;
  split_host(host, &dir, &name);
  size_t dot = name.rfind('.');
  if (owner_of_host(dir, &dir_owner) != 0) {
    return;
  }
  // The file's own mode and owner are the starting point. The mode is replaced when a sibling is
  // found and otherwise stays; the directory's group takes effect when running as root.
  mine.gid = dir_owner.gid;
  if (dot != std::string::npos) {
    sibling_mode(dir, name, upper_case(name.substr(dot)), &mine.mode);
  }
  set_file_owner(file, mine);
}

}  // namespace dos
