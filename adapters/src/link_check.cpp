/*
 * Follows a link one name at a time, keeping the place reached so far and a queue of names still
 * to walk. Each link met on the way puts its target's names at the front of the queue. A step
 * above the root, an absolute target or anything that cannot be read counts as leading out.
 */
#include "adapters/src/link_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <vector>

namespace adapter {
namespace {

constexpr int k_max_hops = 40;  // as the kernel's ELOOP

std::vector<std::string> split(const std::string& path) {
  std::vector<std::string> parts;
  size_t start = 0;
  // Yields at least one part even for an empty path, so the caller can always drop the last one.
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) {
      end = path.size();
    }
    parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

std::string join(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& part : parts) {
    out += (out.empty() ? "" : "/") + part;
  }
  return out;
}

bool read_link(int root_fd, const std::string& path, std::string* target) {
  std::vector<char> buf(4096);
  ssize_t n = readlinkat(root_fd, path.c_str(), buf.data(), buf.size());
  // A full buffer may mean a target cut short, and a cut target could seem to stay inside.
  if (n < 0 || static_cast<size_t>(n) == buf.size()) {
    return false;
  }
  target->assign(buf.data(), static_cast<size_t>(n));
  return true;
}

}  // namespace

bool link_stays_inside(int root_fd, const std::string& link) {
  std::vector<std::string> at = split(link);
  at.pop_back();
  std::string target;
  if (!read_link(root_fd, link, &target) || target.empty() || target[0] == '/') {
    return false;
  }
  std::vector<std::string> first = split(target);
  std::deque<std::string> todo(first.begin(), first.end());
  int hops = 0;
  while (!todo.empty()) {
    std::string part = todo.front();
    todo.pop_front();
    if (part.empty() || part == ".") {
      continue;
    }
    if (part == "..") {
      if (at.empty()) {
        return false;
      }
      at.pop_back();
      continue;
    }
    at.push_back(part);
    std::string here = join(at);
    struct stat st;
    if (fstatat(root_fd, here.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      // A missing name stays in `at` as written, so "nowhere/../../x" steps back over it and is
      // then refused at the root.
      if (errno != ENOENT && errno != ENOTDIR) {
        return false;  // cannot tell: refuse
      }
      continue;
    }
    if (!S_ISLNK(st.st_mode)) {
      continue;
    }
    // The hop count ends loops such as X to Y to X.
    if (++hops > k_max_hops || !read_link(root_fd, here, &target) || target.empty() || target[0] == '/') {
      return false;
    }
    // The target takes the place of the link's own name. With DOT leading to "." and L to
    // "DOT/..", dropping DOT empties `at`, and the ".." still queued is refused.
    at.pop_back();
    std::vector<std::string> more = split(target);
    todo.insert(todo.begin(), more.begin(), more.end());
  }
  return true;
}

}  // namespace adapter
