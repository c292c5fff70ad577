// A ZIP's central directory read by hand, for what libarchive does not
// tell: each member's compression method, and where its data lies.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace adapter {

struct ZipMember {
  std::string name;  // the bytes as stored
  unsigned flags = 0;
  unsigned method = 0;
  unsigned time = 0;
  unsigned date = 0;
  uint32_t crc = 0;
  uint32_t packed = 0;
  uint32_t size = 0;
  uint64_t local = 0;  // its local header, in the file (a program in front counted)
};

/// The members of the ZIP in `fd` (from `start`) as its central directory
/// lists them; false for a directory this reader does not take (none, a
/// ZIP64 one, one that does not add up): libarchive reads those alone.
bool read_zip_directory(int fd, uint64_t start, std::vector<ZipMember>* members);

}  // namespace adapter
