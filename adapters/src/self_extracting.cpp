/*
 * Locates an archive behind a DOS program's image, reading with pread so that the descriptor's
 * file position stays where it was.
 */
#include "adapters/src/self_extracting.h"

#include <unistd.h>

#include <vector>

namespace adapter {

uint64_t program_end(int fd) {
  unsigned char head[6];
  if (pread(fd, head, sizeof head, 0) != static_cast<ssize_t>(sizeof head) || head[0] != 'M' || head[1] != 'Z') {
    return 0;
  }
  uint64_t last = head[2] | (head[3] << 8);
  uint64_t pages = head[4] | (head[5] << 8);
  if (pages == 0) {
    return 0;
  }
  // 3 pages with 100 bytes in the last give 2 * 512 + 100 = 1124; with 0 there, 1536.
  return (pages - 1) * 512 + (last == 0 ? 512 : last);
}

bool holds_at(int fd, uint64_t offset, const std::string& bytes) {
  std::string here(bytes.size(), '\0');
  return pread(fd, &here[0], here.size(), static_cast<off_t>(offset)) == static_cast<ssize_t>(here.size()) &&
         here == bytes;
}

int64_t find_from(int fd, uint64_t from, uint64_t to, const std::string& bytes) {
  // The extra bytes.size() reaches into the next window, so a match across a 65536 step is still
  // seen whole.
  std::vector<char> buf(65536 + bytes.size());
  for (uint64_t at = from; at < to; at += 65536) {
    ssize_t got = pread(fd, buf.data(), buf.size(), static_cast<off_t>(at));
    if (got <= 0) {
      return -1;
    }
    std::string window(buf.data(), static_cast<size_t>(got));
    size_t hit = window.find(bytes);
    if (hit != std::string::npos && at + hit < to) {
      return static_cast<int64_t>(at + hit);
    }
  }
  return -1;
}

}  // namespace adapter
