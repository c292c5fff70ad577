// The end record of a ZIP ("PK\5\6"), found as unzip finds it: its comment
// may be up to 65535 bytes long, and a self-extracting archive's offsets
// may leave out the program in front.
#pragma once

#include <cstdint>

namespace adapter {

struct ZipEnd {
  uint64_t at = 0;  // where the record begins in the file
  unsigned comment = 0;
  unsigned disk = 0;            // the number of this disk (volume)
  unsigned directory_disk = 0;  // the disk its central directory begins on
  unsigned entries = 0;
  uint32_t directory_size = 0;
  uint32_t directory_offset = 0;
};

constexpr uint64_t k_zip_end_record = 22;

/// The last end record in [start, end) of `fd` whose comment reaches
/// exactly to `end` (or, not `exact`, ends before it: bytes after the
/// archive, as an XMODEM upload's Ctrl-Z padding); false when there is none.
bool find_zip_end(int fd, uint64_t start, uint64_t end, ZipEnd* found, bool exact = true);

/// Little-endian fields of a header read into memory.
unsigned u16_at(const unsigned char* p);
uint32_t u32_at(const unsigned char* p);

}  // namespace adapter
