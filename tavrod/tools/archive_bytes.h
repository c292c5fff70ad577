// Random access to an archive's bytes, from an open file or from memory
// (tests, fuzzing), for the readers that list an archive. Every read is
// checked against the archive's size, so a header that claims more than
// the archive holds is a failed read, never a read past the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "tavrod/dos/file.h"

/// The archive is not owned: the file or the string must outlive it.
struct ArchiveBytes {
  explicit ArchiveBytes(dos::File* file);
  explicit ArchiveBytes(const std::string* bytes);

  uint64_t size() const { return size_; }
  /// The `n` bytes at `offset` into `out`; false when the archive ends
  /// before them or the file cannot be read.
  bool read(uint64_t offset, size_t n, std::string* out);

 private:
  dos::File* file_ = nullptr;
  const std::string* bytes_ = nullptr;
  uint64_t size_ = 0;
};

/// The little-endian field of `width` bytes (at most 8) at `at` of `s`; the
/// caller has read that far.
uint64_t le_field(const std::string& s, size_t at, int width);
