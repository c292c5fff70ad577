#include "tavrod/dos/tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "tavrod/dos/file.h"
#include "tavrod/dos/host_path.h"

namespace dos {
namespace {

const int k_max_walk_depth = 256;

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

/// The kernel's directory records, read straight from the descriptor: a
/// work directory is listed several times for every upload, and the C
/// library's directory stream costs four more calls each time.
struct KernelDirent {
  uint64_t ino;
  int64_t off;
  unsigned short reclen;
  unsigned char type;
  char name[1];
};

/// The type a directory record gives (Missing where it gives none).
FileType type_of_record(unsigned char type) {
  switch (type) {
    case DT_REG:
      return FileType::Regular;
    case DT_DIR:
      return FileType::Directory;
    case DT_LNK:
      return FileType::Symlink;
    case DT_UNKNOWN:
      return FileType::Missing;
    default:
      return FileType::Other;
  }
}

/// The entries of a directory opened just now (one read from the start);
/// without `with_links` a regular file's link count is left at 0.
bool read_entries(int dfd, std::vector<DirEntry>* entries, bool with_links = true) {
  alignas(8) char buf[32768];
  for (;;) {
    long n = syscall(SYS_getdents64, dfd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0) {
      return false;
    }
    if (n == 0) {
      return true;
    }
    for (long at = 0; at < n;) {
      const KernelDirent* e = reinterpret_cast<const KernelDirent*>(buf + at);
      at += e->reclen;
      if (std::strcmp(e->name, ".") == 0 || std::strcmp(e->name, "..") == 0) {
        continue;
      }
      DirEntry entry;
      entry.name = e->name;
      // The record's type serves where the file system gives one; only a
      // regular file's link count takes a look at the file itself (an area
      // of many thousand uploads is listed at every start).
      entry.type = type_of_record(e->type);
      struct stat st;
      if ((e->type == DT_UNKNOWN || (e->type == DT_REG && with_links)) &&
          fstatat(dfd, e->name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        entry.type = type_of(st.st_mode);
        entry.links = st.st_nlink;
      }
      entries->push_back(entry);
    }
  }
}

/// The entries of a directory read before, from its start again.
bool reread_entries(int dfd, std::vector<DirEntry>* entries) {
  return lseek(dfd, 0, SEEK_SET) == 0 && read_entries(dfd, entries);
}

int delete_files_at(int dfd) {
  std::vector<DirEntry> entries;
  if (!reread_entries(dfd, &entries)) {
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

/// Below this depth a directory is moved up to the top of the tree instead
/// of entered, so that a tree of any depth goes with a bounded number of
/// open descriptors and no deep recursion.
const int k_flatten_depth = 64;

/// A name for a directory moved up to the top; free at the moment of the
/// move, which never replaces anything.
bool move_to_top(int dfd, const char* name, int top, long* counter) {
  for (int tries = 0; tries < 1000; ++tries) {
    std::string moved = ".tavrod-deep-" + std::to_string((*counter)++);
    if (renameat2(dfd, name, top, moved.c_str(), RENAME_NOREPLACE) == 0) {
      return true;
    }
    if (errno != EEXIST) {
      return false;
    }
  }
  return false;
}

/// Removes what `dfd` holds; directories deeper than k_flatten_depth are
/// moved up to `top` and left for the caller's next pass (`*moved`).
int remove_inside(int dfd, int depth, int top, long* counter, bool* moved) {
  std::vector<DirEntry> entries;
  if (!reread_entries(dfd, &entries)) {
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
    // An empty directory goes at once; only a full one is entered.
    if (unlinkat(dfd, e.name.c_str(), AT_REMOVEDIR) == 0) {
      continue;
    }
    if (depth >= k_flatten_depth && top >= 0) {
      if (move_to_top(dfd, e.name.c_str(), top, counter)) {
        *moved = true;
      } else if (result == 0) {
        result = errno;
      }
      continue;
    }
    int sub = open_dir_at(dfd, e.name.c_str());
    if (sub < 0) {
      result = result ? result : errno;
      continue;
    }
    int r = remove_inside(sub, depth + 1, top, counter, moved);
    close(sub);
    if (r != 0 && result == 0) {
      result = r;
    }
    if (unlinkat(dfd, e.name.c_str(), AT_REMOVEDIR) != 0 && result == 0 && errno != ENOENT) {
      result = errno;
    }
  }
  return result;
}

/// Empties the directory `dfd`, whatever the depth of what it holds.
int empty_dir_fd(int dfd) {
  long counter = 0;
  for (;;) {
    bool moved = false;
    int r = remove_inside(dfd, 0, dfd, &counter, &moved);
    if (!moved) {
      return r;
    }
    // What was moved up is removed by the next pass, which may move more.
  }
}

/// What walk_at calls for each entry: the descriptor of the directory that
/// holds it, its relative path and the entry.
using AtVisit = std::function<bool(int dfd, const std::string&, const DirEntry&)>;

bool walk_at(int dfd, const std::string& prefix, int depth, const AtVisit& visit) {
  if (depth > k_max_walk_depth) {
    return false;
  }
  std::vector<DirEntry> entries;
  if (!read_entries(dfd, &entries)) {
    return false;
  }
  for (const DirEntry& e : entries) {
    std::string rel = prefix.empty() ? e.name : prefix + "/" + e.name;
    if (!visit(dfd, rel, e)) {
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

/// Removes the directory `e`, which `fd` holds locked, when its name still
/// names it.
bool remove_locked_dir(int dfd, const DirEntry& e, int fd) {
  struct stat held, named;
  if (fstat(fd, &held) != 0 || fstatat(dfd, e.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
      held.st_dev != named.st_dev || held.st_ino != named.st_ino || !S_ISDIR(held.st_mode)) {
    return false;
  }
  empty_dir_fd(fd);
  return unlinkat(dfd, e.name.c_str(), AT_REMOVEDIR) == 0;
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
  read_entries(dfd, &entries, false);
  int removed = 0;
  for (const DirEntry& e : entries) {
    if (e.type != FileType::Directory || !stale(e.name)) {
      continue;
    }
    int fd = open_dir_at(dfd, e.name.c_str());
    if (fd < 0) {
      continue;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) == 0 && remove_locked_dir(dfd, e, fd)) {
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
  int r = remove_host_tree(host);
  if (r == 0) {
    index_note_removed(host);
  }
  return r;
}

int remove_host_tree(const std::string& host) {
  // Most work directories are empty by now: one call, no walk.
  if (rmdir(host.c_str()) == 0) {
    return 0;
  }
  if (errno != ENOTEMPTY && errno != EEXIST && errno != EACCES && errno != EPERM) {
    return errno;
  }
  int dfd = open_dir_at(AT_FDCWD, host.c_str());
  if (dfd < 0) {
    return errno;
  }
  int r = empty_dir_fd(dfd);
  close(dfd);
  if (rmdir(host.c_str()) != 0) {
    return r ? r : errno;
  }
  return r;
}

namespace {

/// Runs `act` on the directory `path` opened (never through a link); its
/// result, or the errno of the mapping or the open.
int in_dir(const std::string& path, int (*act)(int dfd)) {
  std::string host;
  if (!dir_host(path, &host)) {
    return ENOENT;
  }
  int dfd = open_dir_at(AT_FDCWD, host.c_str());
  if (dfd < 0) {
    return errno;
  }
  int r = act(dfd);
  close(dfd);
  return r;
}

}  // namespace

int empty_tree(const std::string& path) { return in_dir(path, empty_dir_fd); }

int delete_dir_files(const std::string& path) { return in_dir(path, delete_files_at); }

namespace {

bool walk_host_dir(const std::string& host, const AtVisit& visit) {
  int dfd = open_dir_at(AT_FDCWD, host.c_str());
  if (dfd < 0) {
    return false;
  }
  bool ok = walk_at(dfd, "", 0, visit);
  close(dfd);
  return ok;
}

bool walk_host_of(const std::string& path, const AtVisit& visit) {
  std::string host;
  return to_host(path, &host) && walk_host_dir(host, visit);
}

}  // namespace

bool walk_tree(const std::string& path,
               const std::function<bool(const std::string&, const DirEntry&)>& visit) {
  std::string host;
  return to_host(path, &host) && walk_host_tree(host, visit);
}

bool walk_host_tree(const std::string& host,
                    const std::function<bool(const std::string&, const DirEntry&)>& visit) {
  return walk_host_dir(host, [&](int, const std::string& rel, const DirEntry& e) {
    return visit(rel, e);
  });
}

bool walk_files(const std::string& path,
                const std::function<bool(const std::string& relative, File& file)>& visit) {
  return walk_host_of(path, [&](int dfd, const std::string& rel, const DirEntry& e) {
    if (e.type == FileType::Directory) {
      return true;
    }
    if (e.type != FileType::Regular) {
      return false;
    }
    int fd = openat(dfd, e.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
      return false;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      close(fd);
      return false;
    }
    File file(fd, rel, false, false);
    return visit(rel, file);
  });
}

}  // namespace dos
