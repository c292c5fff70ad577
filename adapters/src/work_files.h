// The files of a work directory that a packer must put into its archive,
// and their checksums, so that a new archive can be compared with them.
#pragma once

#include <cstdint>
#include <functional>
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

/// Every entry below `work_fd`, the work directory `work` (directories too),
/// in byte order.
Status list_work_files(int work_fd, const std::string& work, std::vector<WorkFile>* files);

/// The CRC-32 (ZIP, ARJ) or CRC-16 (ARC) of the file `rel` below `work_fd`.
bool file_crc32(int work_fd, const std::string& rel, uint32_t* crc);
bool file_crc16(int work_fd, const std::string& rel, uint16_t* crc);

/// Reads the file `rel` below `dir_fd` (AT_FDCWD for a path) to its end,
/// handing each block to `take`; a link is not followed.
bool read_all(int dir_fd, const std::string& rel, const std::function<void(const unsigned char*, size_t)>& take);

}  // namespace adapter
