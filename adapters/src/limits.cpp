/*
 * Reads the bounds on an unpack from the environment, the file system and the process limits.
 */
#include "adapters/src/limits.h"

#include <sys/resource.h>
#include <sys/statvfs.h>

#include <string>

#include "adapters/src/settings.h"

namespace adapter {

Status read_unpack_limit(uint64_t* limit) {
  if (!env_number("TAVROD_UNPACK_LIMIT", k_default_unpack_limit, limit)) {
    return fail(k_usage, "TAVROD_UNPACK_LIMIT must be a number of bytes: " + env_or("TAVROD_UNPACK_LIMIT", ""));
  }
  return {};
}

uint64_t free_bytes(int fd) {
  struct statvfs st;
  if (fstatvfs(fd, &st) != 0) {
    return 0;
  }
  // f_bavail leaves out blocks reserved for root and counts in units of f_frsize: 1000 blocks of
  // 4096 are 4096000 bytes.
  return static_cast<uint64_t>(st.f_bavail) * st.f_frsize;
}

bool no_free_inode(int fd) {
  struct statvfs st;
  // File systems without a fixed inode table may report 0 inodes in total, which does not mean
  // full.
  return fstatvfs(fd, &st) == 0 && st.f_files != 0 && st.f_favail == 0;
}

uint64_t caller_file_limit() {
  struct rlimit rl;
  if (getrlimit(RLIMIT_FSIZE, &rl) != 0 || rl.rlim_cur == RLIM_INFINITY) {
    return 0;
  }
  return rl.rlim_cur;
}

}  // namespace adapter
