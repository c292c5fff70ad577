#include "tavrod/dos/tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "tavrod/dos/host_path.h"

namespace dos {
namespace {

const int k_max_depth = 256;

FileType type_of(mode_t mode) {
  if (S_ISREG(mode)) {
    return FileType::Regular;
  }
  if (S_ISDIR(mode)) {
    return FileType::Directory;
  }
  if (S_ISLNK(mode)) {
    return FileType::Symlink;
  }
  return FileType::Other;
}

/// Opens a directory below `parent` without following a link, giving the
/// owner access first if it has none.
int open_dir_at(int parent, const char* name) {
  int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0 && errno == EACCES) {
    struct stat st;
    if (fstatat(parent, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) {
      fchmodat(parent, name, st.st_mode | S_IRWXU, 0);
      fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
  }
  return fd;
}

bool read_entries(int dfd, std::vector<DirEntry>* entries) {
  int copy = dup(dfd);
  if (copy < 0) {
    return false;
  }
  DIR* d = fdopendir(copy);
  if (d == nullptr) {
    close(copy);
    return false;
  }
  rewinddir(d);
  while (struct dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") {
      continue;
    }
    DirEntry entry;
    entry.name = name;
    struct stat st;
    if (fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
      entry.type = type_of(st.st_mode);
      entry.links = st.st_nlink;
    }
    entries->push_back(entry);
  }
  closedir(d);
  return true;
}

int delete_files_at(int dfd) {
  std::vector<DirEntry> entries;
  if (!read_entries(dfd, &entries)) {
    return errno ? errno : EIO;
  }
  int result = 0;
  for (const DirEntry& e : entries) {
    if (e.type == FileType::Directory) {
      continue;
    }
    if (unlinkat(dfd, e.name.c_str(), 0) != 0 && result == 0) {
      result = errno;
    }
  }
  return result;
}

int remove_inside(int dfd, int depth) {
  if (depth > k_max_depth) {
    return ELOOP;
  }
  std::vector<DirEntry> entries;
  if (!read_entries(dfd, &entries)) {
    return errno ? errno : EIO;
  }
  int result = 0;
  for (const DirEntry& e : entries) {
    if (e.type != FileType::Directory) {
      // A link goes, never what it points to.
      if (unlinkat(dfd, e.name.c_str(), 0) != 0 && result == 0 && errno != ENOENT) {
        result = errno;
      }
      continue;
    }
    int sub = open_dir_at(dfd, e.name.c_str());
    if (sub < 0) {
      result = result ? result : errno;
      continue;
    }
    int r = remove_inside(sub, depth + 1);
    close(sub);
    if (r != 0 && result == 0) {
      result = r;
    }
    if (unlinkat(dfd, e.name.c_str(), AT_REMOVEDIR) != 0 && result == 0) {
      result = errno;
    }
  }
  return result;
}

bool walk_at(int dfd, const std::string& prefix, int depth,
             const std::function<bool(const std::string&, const DirEntry&)>& visit) {
  if (depth > k_max_depth) {
    return false;
  }
  std::vector<DirEntry> entries;
  if (!read_entries(dfd, &entries)) {
    return false;
  }
  for (const DirEntry& e : entries) {
    std::string rel = prefix.empty() ? e.name : prefix + "/" + e.name;
    if (!visit(rel, e)) {
      return false;
    }
    if (e.type == FileType::Directory) {
      int sub = open_dir_at(dfd, e.name.c_str());
      if (sub < 0) {
        return false;
      }
      bool ok = walk_at(sub, rel, depth + 1, visit);
      close(sub);
      if (!ok) {
        return false;
      }
    }
  }
  return true;
}

/// The host path of a directory, without a trailing slash (it names the
/// directory itself to rmdir and in the index).
bool dir_host(const std::string& path, std::string* host) {
  if (!to_host(path, host)) {
    return false;
  }
  while (host->size() > 1 && host->back() == '/') {
    host->pop_back();
  }
  return true;
}

/// Opens the entry for locking: a directory as a directory, anything else
/// only when it is a regular file (never a device or FIFO).
int open_entry_at(int dfd, const DirEntry& e) {
  if (e.type == FileType::Directory) {
    return open_dir_at(dfd, e.name.c_str());
  }
  if (e.type != FileType::Regular) {
    return -1;
  }
  return openat(dfd, e.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

/// Removes the entry, which `fd` holds locked, when its name still names it.
bool remove_locked_entry(int dfd, const DirEntry& e, int fd) {
  struct stat held, named;
  if (fstat(fd, &held) != 0 || fstatat(dfd, e.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
      held.st_dev != named.st_dev || held.st_ino != named.st_ino) {
    return false;
  }
  if (S_ISDIR(held.st_mode)) {
    remove_inside(fd, 1);
    return unlinkat(dfd, e.name.c_str(), AT_REMOVEDIR) == 0;
  }
  return unlinkat(dfd, e.name.c_str(), 0) == 0;
}

}  // namespace

int remove_unheld(const std::string& path, const std::function<bool(const std::string&)>& stale) {
  std::string host;
  if (!dir_host(path, &host)) {
    return 0;
  }
  int dfd = open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) {
    return 0;
  }
  std::vector<DirEntry> entries;
  read_entries(dfd, &entries);
  int removed = 0;
  for (const DirEntry& e : entries) {
    if (!stale(e.name)) {
      continue;
    }
    int fd = open_entry_at(dfd, e);
    if (fd < 0) {
      continue;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) == 0 && remove_locked_entry(dfd, e, fd)) {
      index_note_removed(host + "/" + e.name);
      ++removed;
    }
    close(fd);
  }
  close(dfd);
  return removed;
}

int remove_tree(const std::string& path) {
  std::string host;
  if (!dir_host(path, &host)) {
    return ENOENT;
  }
  int dfd = open_dir_at(AT_FDCWD, host.c_str());
  if (dfd < 0) {
    return errno;
  }
  int r = remove_inside(dfd, 0);
  close(dfd);
  if (rmdir(host.c_str()) != 0) {
    return r ? r : errno;
  }
  index_note_removed(host);
  return r;
}

int delete_dir_files(const std::string& path) {
  std::string host;
  if (!to_host(path, &host)) {
    return ENOENT;
  }
  int dfd = open_dir_at(AT_FDCWD, host.c_str());
  if (dfd < 0) {
    return errno;
  }
  int r = delete_files_at(dfd);
  close(dfd);
  return r;
}

bool walk_tree(const std::string& path,
               const std::function<bool(const std::string&, const DirEntry&)>& visit) {
  std::string host;
  if (!to_host(path, &host)) {
    return false;
  }
  int dfd = open_dir_at(AT_FDCWD, host.c_str());
  if (dfd < 0) {
    return false;
  }
  bool ok = walk_at(dfd, "", 0, visit);
  close(dfd);
  return ok;
}

}  // namespace dos
