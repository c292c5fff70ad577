/*
 * Lists directories and walks trees depth first through open descriptors. Each level reads all its
 * names before visiting the first, and any end other than done passes straight up through the
 * recursion, closing each level's descriptor on the way.
 */
#include "adapters/src/walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace adapter {

bool list_directory(int dir_fd, std::vector<std::string>* names) {
  // closedir closes the descriptor it was given, so a duplicate keeps the caller's open. The
  // duplicate shares its read position, though, and without the rewinddir below a second listing
  // of the same directory would start at its end.
  int list_fd = dup(dir_fd);
  DIR* dir = list_fd >= 0 ? fdopendir(list_fd) : nullptr;
  if (dir == nullptr) {
    if (list_fd >= 0) {
      close(list_fd);
    }
    return false;
  }
  rewinddir(dir);
  while (const dirent* e = readdir(dir)) {
    std::string name = e->d_name;
    if (name != "." && name != "..") {
      names->push_back(name);
    }
  }
  closedir(dir);
  // Byte order: the same listing on every run.
  std::sort(names->begin(), names->end());
  return true;
}

namespace {

WalkEnd walk_dir(int dir_fd, const std::string& prefix, size_t depth, const WalkOptions& options,
                 const std::function<bool(const WalkEntry&)>& visit) {
  std::vector<std::string> names;
  if (!list_directory(dir_fd, &names)) {
    return WalkEnd::unreadable;
  }
  for (const std::string& name : names) {
    WalkEntry e{dir_fd, name, prefix.empty() ? name : prefix + "/" + name, depth, {}};
    if (fstatat(dir_fd, name.c_str(), &e.st, AT_SYMLINK_NOFOLLOW) != 0) {
      return WalkEnd::unreadable;
    }
    if (!visit(e)) {
      return WalkEnd::stopped;
    }
    if (!S_ISDIR(e.st.st_mode)) {
      continue;
    }
    // Runs after the visit, so the callback has already seen the directory that is too deep. With
    // max_depth 2, a and a/b are entered, but a directory a/b/c gives 3 > 2, even when it is
    // empty.
    if (depth + 1 > options.max_depth) {
      return WalkEnd::too_deep;
    }
    if (options.make_readable && (e.st.st_mode & S_IRWXU) != S_IRWXU) {
      fchmodat(dir_fd, name.c_str(), (e.st.st_mode & 07777) | S_IRWXU, 0);
    }
    // O_NOFOLLOW makes the open fail if the directory was swapped for a link since the lstat.
    int sub = openat(dir_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (sub < 0) {
      return WalkEnd::unreadable;
    }
    WalkEnd end = walk_dir(sub, e.rel, depth + 1, options, visit);
    close(sub);
    if (end != WalkEnd::done) {
      return end;
    }
  }
  return WalkEnd::done;
}

}  // namespace

WalkEnd walk_tree(int top_fd, const WalkOptions& options, const std::function<bool(const WalkEntry&)>& visit) {
  return walk_dir(top_fd, "", 0, options, visit);
}

}  // namespace adapter
