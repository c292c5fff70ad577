// What a new archive holds, read back after the packer wrote it: ZIP
// through libarchive (which tests every entry's data against its CRC on the
// way), ARJ and ARC from their headers, which carry each file's size and
// CRC.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "adapters/src/work_files.h"

namespace adapter {

enum class CrcKind { none, crc32, crc16 };

struct PackedEntry {
  std::string name;
  FileKind kind = FileKind::file;
  uint64_t size = 0;
  CrcKind crc_kind = CrcKind::none;
  uint32_t crc = 0;
};

/// False when the archive cannot be read to its end.
bool zip_contents(const std::string& path, std::vector<PackedEntry>* entries);
bool arj_contents(const std::string& path, std::vector<PackedEntry>* entries);
bool arc_contents(const std::string& path, std::vector<PackedEntry>* entries);

}  // namespace adapter
