#include "adapters/src/zoo_chain.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <unordered_set>

namespace adapter {
namespace {

const uint32_t k_zoo_tag = 0xFDC4A7DCu;

bool read_u32(int fd, uint64_t at, uint32_t* value) {
  unsigned char b[4];
  if (pread(fd, b, sizeof b, static_cast<off_t>(at)) != static_cast<ssize_t>(sizeof b)) {
    return false;
  }
  *value = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
           static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
  return true;
}

}  // namespace

Status check_zoo_chain(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return {};
  }
  // The archive header: its tag at 20, the first entry's offset at 24; each
  // entry: its tag, then the next entry's offset at 6. 0 ends the chain.
  std::unordered_set<uint32_t> seen;
  uint32_t tag = 0, at = 0;
  bool looped = false;
  if (read_u32(fd, 20, &tag) && tag == k_zoo_tag && read_u32(fd, 24, &at)) {
    while (at != 0 && read_u32(fd, at, &tag) && tag == k_zoo_tag) {
      if (!seen.insert(at).second) {
        looped = true;
        break;
      }
      if (!read_u32(fd, static_cast<uint64_t>(at) + 6, &at)) {
        break;
      }
    }
  }
  close(fd);
  if (looped) {
    return fail(k_bad, "the archive's directory leads back to an entry it has passed: " + path);
  }
  return {};
}

}  // namespace adapter
