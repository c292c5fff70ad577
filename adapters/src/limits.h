// How much an unpack may write: TAVROD_UNPACK_LIMIT, the work directory's
// free space, and a file size limit that our caller set.
#pragma once

#include <cstdint>

#include "adapters/src/status.h"

namespace adapter {

constexpr uint64_t k_default_unpack_limit = 4294967296;  // 4 GiB
/// Less than this free on the work directory's file system counts as full.
constexpr uint64_t k_full_below = 65536;

/// TAVROD_UNPACK_LIMIT (default 4 GiB); status 2 when it is no number.
Status read_unpack_limit(uint64_t* limit);

/// The bytes that may still be written on the file system of `fd`.
uint64_t free_bytes(int fd);

/// True when the file system of `fd` counts its inodes and has none left.
bool no_free_inode(int fd);

/// Our own RLIMIT_FSIZE, 0 when there is none: a limit of this machine's.
uint64_t caller_file_limit();

}  // namespace adapter
