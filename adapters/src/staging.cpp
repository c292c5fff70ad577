/*
 * Makes the locked scratch directory, and its destructor takes it away again. make_staging creates
 * it under a random name, opens it and its parent, locks it, then checks that the name still leads
 * to the locked directory. A step that fails leaves the Staging in a state its destructor can
 * clean up.
 */
#include "adapters/src/staging.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "adapters/src/tree_remove.h"

namespace adapter {
namespace {

constexpr int k_lock_fd = 9;

// Without a slash rfind gives npos, and npos + 1 is 0: the whole path is returned.
std::string base_name(const std::string& path) { return path.substr(path.rfind('/') + 1); }

}  // namespace

Staging::~Staging() {
  if (fd >= 0 && parent_fd >= 0 && !gone()) {
    // Removed before fd is closed, so our lock holds until the tree is gone.
    remove_tree(parent_fd, base_name(path));
  }
  if (fd >= 0) {
    close(fd);
  }
  if (parent_fd >= 0) {
    close(parent_fd);
  }
}

// An open descriptor outlives the removal of its directory, so the link count tells: 0 once the
// last name is gone.
bool Staging::gone() const {
  struct stat st;
  return fstat(fd, &st) != 0 || st.st_nlink == 0;
}

std::string absolute_path(const std::string& path) {
  if (!path.empty() && path[0] == '/') {
    return path;
  }
  char buf[4096];
  return getcwd(buf, sizeof buf) != nullptr ? std::string(buf) + "/" + path : path;
}

Status make_staging(const std::string& parent, int code, Staging* staging) {
  std::string from = absolute_path(parent);
  // A parent of "/" is dropped here, or the path would begin with two slashes.
  std::string pattern = (from == "/" ? "" : from) + "/.tavrod-XXXXXX";
  if (mkdtemp(&pattern[0]) == nullptr) {
    return fail(code, "cannot create a directory in " + parent);
  }
  staging->path = pattern;
  staging->parent_fd = open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  int fd = open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
  if (fd >= 0 && fd != k_lock_fd) {
    int moved = dup2(fd, k_lock_fd);
    close(fd);
    fd = moved;
  }
  staging->fd = fd;
  if (fd < 0 || staging->parent_fd < 0 || flock(fd, LOCK_EX | LOCK_NB) != 0) {
    rmdir(pattern.c_str());
    return fail(k_bad, "cannot lock the directory " + pattern);
  }
  // Taken for a leftover before it was locked: it is gone, or another now.
  struct stat named;
  struct stat held;
  if (stat(pattern.c_str(), &named) != 0 || fstat(fd, &held) != 0 || named.st_dev != held.st_dev ||
      named.st_ino != held.st_ino) {
    close(fd);
    // With fd at -1 the destructor removes nothing: the name may belong to another directory by
    // now.
    staging->fd = -1;
    return fail(k_bad, "lost the directory " + pattern);
  }
  return {};
}

}  // namespace adapter
