// The files of a work directory that a packer must put into its archive,
// and their checksums, so that a new archive can be compared with them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "adapters/src/status.h"

namespace adapter {

enum class FileKind { file, link, directory, other };

struct WorkFile {
  std::string rel;  // "/"-separated below the work directory
  FileKind kind = FileKind::file;
  uint64_t size = 0;
};

/// Every entry below `work` (directories too), in byte order.
Status list_work_files(const std::string& work, std::vector<WorkFile>* files);

/// The CRC-32 (ZIP, ARJ) or CRC-16 (ARC) of the file `rel` below `work_fd`.
bool file_crc32(int work_fd, const std::string& rel, uint32_t* crc);
bool file_crc16(int work_fd, const std::string& rel, uint16_t* crc);

/// CRC-16 as ARC computes it (polynomial 0xA001, reflected), continued.
uint16_t crc16_update(uint16_t crc, const unsigned char* data, size_t n);

}  // namespace adapter
