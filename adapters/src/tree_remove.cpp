#include "adapters/src/tree_remove.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "adapters/src/walk.h"

namespace adapter {
namespace {

constexpr int k_dir_flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

bool is_directory(int dir_fd, const std::string& name) {
  struct stat st;
  return fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
}

// Unlinks every entry of `dir_fd` that is no directory; sets `sub` to one
// subdirectory left, if any. False when the directory cannot be read.
bool clear_files(int dir_fd, std::string* sub, bool* ok) {
  struct stat st;
  if (fstat(dir_fd, &st) == 0 && (st.st_mode & S_IRWXU) != S_IRWXU) {
    fchmod(dir_fd, st.st_mode | S_IRWXU);
  }
  std::vector<std::string> names;
  if (!list_directory(dir_fd, &names)) {
    return false;
  }
  sub->clear();
  for (const std::string& name : names) {
    if (is_directory(dir_fd, name)) {
      if (sub->empty()) {
        *sub = name;
      }
    } else if (unlinkat(dir_fd, name.c_str(), 0) != 0) {
      *ok = false;
    }
  }
  return true;
}

}  // namespace

bool empty_directory(int dir_fd) {
  int cur = fcntl(dir_fd, F_DUPFD_CLOEXEC, 0);
  if (cur < 0) {
    return false;
  }
  std::vector<std::string> below;  // the names from dir_fd down to cur
  bool ok = true;
  for (;;) {
    std::string sub;
    if (!clear_files(cur, &sub, &ok)) {
      ok = false;
      break;
    }
    if (!sub.empty()) {
      int child = openat(cur, sub.c_str(), k_dir_flags);
      if (child < 0) {
        ok = false;
        break;
      }
      close(cur);
      cur = child;
      below.push_back(sub);
      continue;
    }
    if (below.empty()) {
      break;
    }
    int up = openat(cur, "..", k_dir_flags);
    close(cur);
    cur = up;
    if (up < 0 || unlinkat(up, below.back().c_str(), AT_REMOVEDIR) != 0) {
      ok = false;  // a file stayed inside: going on would find it again
      break;
    }
    below.pop_back();
  }
  if (cur >= 0) {
    close(cur);
  }
  return ok;
}

bool remove_tree(int parent_fd, const std::string& name) {
  int fd = openat(parent_fd, name.c_str(), k_dir_flags);
  if (fd < 0) {
    return unlinkat(parent_fd, name.c_str(), 0) == 0;
  }
  bool ok = empty_directory(fd);
  close(fd);
  return unlinkat(parent_fd, name.c_str(), AT_REMOVEDIR) == 0 && ok;
}

}  // namespace adapter
