/*
 * Two ways to tell whether a directory tree changed between two moments. tree_digest walks the
 * tree recursively and fills a map from relative path to a text of mode, owner and content, and
 * tree_changes compares two such maps while passing over the expected paths. Modification times
 * are not part of that map, so a file rewritten with the same bytes compares equal there.
 * tree_fingerprint works apart from it through find and md5sum, and does see times.
 */
#include "tests/e2e/tree_digest.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <functional>

#include "tests/support/test_support.h"

namespace e2e {
namespace {

/// FNV-1a over the file's bytes: enough to see any change a run makes.
std::string content_hash(const std::string& path) {
  // The path may have become a link or a FIFO since walk's lstat: O_NOFOLLOW refuses the link and
  // O_NONBLOCK keeps the open from waiting for a writer.
  int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    return "unreadable";
  }
  unsigned long long h = 1469598103934665603ULL;
  char buf[65536];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) {
    for (ssize_t i = 0; i < n; ++i) {
      // Without the cast a signed char above 0x7F would be sign-extended and flip the upper bits
      // of h.
      h = (h ^ static_cast<unsigned char>(buf[i])) * 1099511628211ULL;
    }
  }
  close(fd);
  return std::to_string(h);
}

void walk(const std::string& dir, const std::string& rel, TreeDigest* out) {
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) {
    return;
  }
  while (struct dirent* e = readdir(d)) {
    if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) {
      continue;
    }
    std::string path = dir + "/" + e->d_name;
    std::string name = rel.empty() ? e->d_name : rel + "/" + e->d_name;
    struct stat st;
    // lstat records a link itself, so walk never descends through one and a link to a parent
    // cannot make it loop.
    if (lstat(path.c_str(), &st) != 0) {
      continue;
    }
    std::string what = std::to_string(st.st_mode) + " " + std::to_string(st.st_uid) + ":" +
                       std::to_string(st.st_gid);
    if (S_ISREG(st.st_mode)) {
      what += " " + std::to_string(st.st_size) + " " + content_hash(path);
    } else if (S_ISLNK(st.st_mode)) {
      char target[4096];
      // readlink adds no terminating NUL, so its result is the length; a failure gives an empty
      // target.
      ssize_t n = readlink(path.c_str(), target, sizeof target);
      what += " -> " + std::string(target, n > 0 ? static_cast<size_t>(n) : 0);
    }
    (*out)[name] = what;
    if (S_ISDIR(st.st_mode)) {
      walk(path, name, out);
    }
  }
  closedir(d);
}

bool covered(const std::string& name, const std::set<std::string>& expected) {
  for (const std::string& e : expected) {
    // "BAD" covers "BAD" and "BAD/U004.ZIP" but not "BADLY", since the character after the prefix
    // must be a slash.
    if (name == e || (name.size() > e.size() && name.compare(0, e.size(), e) == 0 &&
                      name[e.size()] == '/')) {
      return true;
    }
  }
  return false;
}

}  // namespace

TreeDigest tree_digest(const std::string& dir) {
  TreeDigest out;
  walk(dir, "", &out);
  return out;
}

std::string tree_fingerprint(const std::string& dir) {
  testing_support::RunResult r = testing_support::run(
      {"sh", "-c",
       "cd \"$1\" && find . -printf '%p %y %m %s %T@\\n' | LC_ALL=C sort && "
       "find . -type f -exec md5sum {} + | LC_ALL=C sort",
       "sh", dir});
  return r.out;
}

std::vector<std::string> tree_changes(const TreeDigest& before, const TreeDigest& after,
                                      const std::set<std::string>& expected) {
  std::vector<std::string> out;
  for (const auto& [name, what] : before) {
    if (covered(name, expected)) {
      continue;
    }
    auto it = after.find(name);
    if (it == after.end()) {
      out.push_back("-" + name);
    } else if (it->second != what) {
      out.push_back("~" + name);
    }
  }
  for (const auto& [name, what] : after) {
    if (!covered(name, expected) && before.count(name) == 0) {
      out.push_back("+" + name);
    }
  }
  return out;
}

std::string joined_changes(const std::vector<std::string>& changes) {
  std::string s;
  for (const std::string& c : changes) {
    s += "\n  " + c;
  }
  return s;
}

}  // namespace e2e
