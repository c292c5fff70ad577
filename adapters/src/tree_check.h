// What no archive of an upload may leave, looked at in the staging
// directory after the unpack and before anything moves into the work
// directory: whatever the tool did, only this decides.
#pragma once

#include <cstddef>
#include <cstdint>

#include "adapters/src/status.h"

namespace adapter {

struct Unpacked {
  uint64_t bytes = 0;  // the sizes of the files
  size_t leaves = 0;   // files, links and empty directories
};

/// Refuses a symbolic link that leads out of `out_fd`, a hard link to a file
/// outside, a device, FIFO or socket, a path deeper than k_max_depth, or more
/// than `limit` bytes; makes every directory readable for the scanner.
Status check_unpacked(int out_fd, uint64_t limit, Unpacked* found);

/// The bytes of the files below `dir_fd`, for a watch while a tool writes.
uint64_t bytes_below(int dir_fd);

/// "refused: the archive unpacks to more than LIMIT bytes (TAVROD_UNPACK_LIMIT)"
Status over_the_limit(uint64_t limit);

}  // namespace adapter
