// Buffered writing to an open descriptor, with one sticky failure flag, so
// that a full disk is noticed once and the copy can stop there.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kestrivo {

struct ByteReader;

/// Writes to a descriptor that the caller owns, and starts the written data
/// on its way to the disk as it goes. After the first failed write nothing
/// more is written and `failed` stays set.
struct ByteWriter {
  explicit ByteWriter(int fd);
  ByteWriter(const ByteWriter&) = delete;
  ByteWriter& operator=(const ByteWriter&) = delete;

  void put_byte(uint8_t b) {
    if (used_ == buf_.size()) {
      flush();
    }
    buf_[used_++] = b;
  }
  void write(const uint8_t* data, size_t n);
  /// Writes out what is buffered; false once any write failed.
  bool flush();

  bool failed = false;

 private:
  void write_all(const uint8_t* data, size_t n);

  int fd_;
  std::vector<uint8_t> buf_;
  size_t used_ = 0;
  off_t written_ = 0;
  off_t sent_to_disk_ = 0;
};

/// Copies up to `n` bytes from `in` to `out`; fewer only when the input
/// ends. Returns the count copied.
size_t copy_bytes(ByteReader& in, ByteWriter& out, size_t n);

}  // namespace kestrivo
