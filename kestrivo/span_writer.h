// Writing the copy of a GIF with as few calls and copies as the data
// allows: runs of kept bytes go out from where they lie in the read buffer,
// gathered into one writev, and only short pieces are copied together.
#pragma once

#include <sys/types.h>
#include <sys/uio.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace kestrivo {

/// Writes to a descriptor that the caller owns. Bytes given to `add` are
/// not copied: they must stay where they are until the next `flush`. After
/// the first failed write nothing more is written and `failed` stays set.
struct SpanWriter {
  explicit SpanWriter(int fd);
  SpanWriter(const SpanWriter&) = delete;
  SpanWriter& operator=(const SpanWriter&) = delete;

  /// Bytes that stay in place until the next flush; a run that continues
  /// the last one joins it.
  void add(const uint8_t* data, size_t n) {
    if (data == open_ + open_size_) {
      open_size_ += n;
      return;
    }
    close_open_run();
    open_ = data;
    open_size_ = n;
  }
  /// Bytes that are copied at once, so the caller may reuse their place.
  void put(const uint8_t* data, size_t n);
  void put_byte(uint8_t b) { put(&b, 1); }
  /// Writes out everything given so far; false once any write failed.
  bool flush();

  bool failed = false;

 private:
  void close_open_run();
  void copy_in(const uint8_t* data, size_t n);
  void push(const uint8_t* data, size_t n);
  void write_pending();

  int fd_;
  const uint8_t* open_ = nullptr;  // the run that `add` may still extend
  size_t open_size_ = 0;
  std::vector<iovec> pending_;
  std::unique_ptr<uint8_t[]> own_;  // the copied pieces
  size_t own_used_ = 0;
  off_t written_ = 0;
  off_t sent_to_disk_ = 0;
};

}  // namespace kestrivo
