// Self-extracting archives: a DOS program with the archive behind its
// image, as Tavrod's kind detection finds them.
#pragma once

#include <cstdint>
#include <string>

namespace adapter {

/// Where the image of a DOS program ends ((pages - 1) * 512 + the bytes of
/// the last page, a full page when that is 0), or 0 for a file that is no
/// "MZ" program.
uint64_t program_end(int fd);

/// True when the file holds `bytes` at `offset`.
bool holds_at(int fd, uint64_t offset, const std::string& bytes);

/// The first offset in [from, to) at which the file holds `bytes`, or -1.
int64_t find_from(int fd, uint64_t from, uint64_t to, const std::string& bytes);

}  // namespace adapter
