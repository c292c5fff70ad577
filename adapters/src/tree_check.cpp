/*
 * Judges an unpacked tree with one walk that gathers facts and a row of verdicts after it. The
 * callback adds up sizes and leaves, notes links and inodes and widens permissions; it can only
 * stop the walk, so the refusals wait until it has ended. A second, plainer walk only adds up file
 * sizes, for a tree that is still growing.
 */
#include "adapters/src/tree_check.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "adapters/src/entry_names.h"
#include "adapters/src/link_check.h"
#include "adapters/src/walk.h"

namespace adapter {
namespace {

std::string parent_of(const std::string& rel) {
  size_t slash = rel.rfind('/');
  return slash == std::string::npos ? std::string() : rel.substr(0, slash);
}

}  // namespace

Status over_the_limit(uint64_t limit) {
  return fail(k_bad, "refused: the archive unpacks to more than " + std::to_string(limit) +
                         " bytes (TAVROD_UNPACK_LIMIT)");
}

Status check_unpacked(int out_fd, uint64_t limit, Unpacked* found) {
  std::vector<std::string> links;
  std::map<std::pair<dev_t, ino_t>, std::pair<nlink_t, nlink_t>> linked;  // links, names here
  std::map<std::string, size_t> children;
  std::vector<std::string> dirs;
  bool special = false;
  WalkOptions options;
  options.max_depth = k_max_depth;
  options.make_readable = true;
  WalkEnd end = walk_tree(out_fd, options, [&](const WalkEntry& e) {
    ++children[parent_of(e.rel)];
    if (S_ISDIR(e.st.st_mode)) {
      dirs.push_back(e.rel);
      return true;
    }
    ++found->leaves;
    if (S_ISLNK(e.st.st_mode)) {
      links.push_back(e.rel);
    } else if (!S_ISREG(e.st.st_mode)) {
      special = true;
      return false;
    } else {
      found->bytes += static_cast<uint64_t>(e.st.st_size);
      if ((e.st.st_mode & S_IRUSR) == 0) {
        fchmodat(e.dir_fd, e.name.c_str(), (e.st.st_mode & 07777) | S_IRUSR | S_IWUSR, 0);
      }
      if (e.st.st_nlink > 1) {
        // Keyed by device and inode, so the names of one file share a slot: a file with link count
        // 3 found under two names ends as (3, 2) and is refused below.
        auto& seen = linked[{e.st.st_dev, e.st.st_ino}];
        seen.first = e.st.st_nlink;
        ++seen.second;
      }
    }
    return true;
  });
  // Must come before the test of `end`: stopping at a device gives WalkEnd::stopped, which would
  // otherwise be reported as an unreadable tree.
  if (special) {
    return fail(k_bad, "refused: the archive holds a device, FIFO or socket");
  }
  if (end == WalkEnd::too_deep) {
    return fail(k_bad, "refused: the archive holds a path deeper than " + std::to_string(k_max_depth) +
                           " directories");
  }
  if (end != WalkEnd::done) {
    return fail(k_bad, "cannot read what was unpacked");
  }
  for (const std::string& link : links) {
    if (!link_stays_inside(out_fd, link)) {
      return fail(k_bad, "refused: a symbolic link leads out of the work directory");
    }
  }
  // A file with more links than names here shares its data with a file outside.
  for (const auto& [inode, seen] : linked) {
    if (seen.first != seen.second) {
      return fail(k_bad, "refused: a hard link leads out of the work directory");
    }
  }
  if (found->bytes > limit) {
    return over_the_limit(limit);
  }
  // A directory that is no entry's parent is empty and counts as a leaf: for a/b with b empty,
  // `children` holds "" and "a", so only a/b adds one.
  for (const std::string& dir : dirs) {
    found->leaves += children.count(dir) == 0 ? 1 : 0;
  }
  return {};
}

uint64_t bytes_below(int dir_fd) {
  uint64_t bytes = 0;
  WalkOptions options;
  options.make_readable = true;
  walk_tree(dir_fd, options, [&](const WalkEntry& e) {
    if (S_ISREG(e.st.st_mode)) {
      bytes += static_cast<uint64_t>(e.st.st_size);
    }
    return true;
  });
  return bytes;
}

}  // namespace adapter
