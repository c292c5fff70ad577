/*
 * Searches the tail of a byte range backwards for a ZIP's end record and decodes its fields. One
 * pread fetches the longest stretch that the record and its comment can fill, 22 + 65535 = 65557
 * bytes, or the whole range if that is shorter.
 */
#include "adapters/src/zip_end.h"

#include <unistd.h>

#include <algorithm>
#include <string>

namespace adapter {
namespace {

constexpr size_t k_longest_comment = 0xffff;

}  // namespace

unsigned u16_at(const unsigned char* p) { return p[0] | static_cast<unsigned>(p[1]) << 8; }

uint32_t u32_at(const unsigned char* p) { return u16_at(p) | static_cast<uint32_t>(u16_at(p + 2)) << 16; }

bool find_zip_end(int fd, uint64_t start, uint64_t end, ZipEnd* found, bool exact) {
  uint64_t tail = std::min<uint64_t>(end > start ? end - start : 0, k_zip_end_record + k_longest_comment);
  if (tail < k_zip_end_record) {
    return false;
  }
  std::string bytes(static_cast<size_t>(tail), '\0');
  uint64_t from = end - tail;
  if (pread(fd, &bytes[0], bytes.size(), static_cast<off_t>(from)) != static_cast<ssize_t>(bytes.size())) {
    return false;
  }
  // Starts at the last place where a whole record fits and runs down to 0: with 100 bytes read,
  // from 78.
  for (size_t at = bytes.size() - k_zip_end_record + 1; at-- > 0;) {
    if (bytes.compare(at, 4, "PK\5\6") != 0) {
      continue;
    }
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data()) + at;
    // Where the comment would end; a signature whose length does not fit is passed over and the
    // search goes on.
    size_t reach = at + k_zip_end_record + u16_at(p + 20);
    if (exact ? reach == bytes.size() : reach <= bytes.size()) {
      found->at = from + at;
      found->disk = u16_at(p + 4);
      found->directory_disk = u16_at(p + 6);
      found->entries = u16_at(p + 10);
      found->directory_size = u32_at(p + 12);
      found->directory_offset = u32_at(p + 16);
      found->comment = u16_at(p + 20);
      return true;
    }
  }
  return false;
}

}  // namespace adapter
