// Reading the files named on the command line: only regular files, streamed
// through one buffer, so that a FIFO cannot stall a run and a GIF of any size
// is never held whole.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kestrivo {

/// Opens `path` read-only if it names a regular file (after symbolic links,
/// unless `follow_links` is false: then a link is not opened); -1 for
/// anything else, without blocking on a FIFO or device. Fills `st` when
/// given. The caller owns the descriptor.
int open_regular_file(const std::string& path, struct stat* st = nullptr, bool follow_links = true);

/// Reads until `n` bytes arrived or the file ended: the count, or -1 on a
/// read error.
long read_full(int fd, uint8_t* data, size_t n);

/// A 16-bit field of a file header, low byte first.
inline uint16_t get_le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

/// Buffered reading of one open file, which it owns and closes. The end of
/// the file and a read error both end the data; `failed` tells them apart.
struct ByteReader {
  explicit ByteReader(int fd);
  ~ByteReader();
  ByteReader(const ByteReader&) = delete;
  ByteReader& operator=(const ByteReader&) = delete;

  /// The next byte, or -1 when the data has ended.
  int get_byte() {
    if (pos_ == end_ && !fill()) {
      return -1;
    }
    return buf_[pos_++];
  }
  /// Reads up to `n` bytes; fewer only at the end of the data.
  size_t read(uint8_t* data, size_t n);
  /// Passes over up to `n` bytes; fewer only at the end of the data.
  size_t skip(size_t n);

  /// Makes buffered bytes available (false at the end of the data); then
  /// `data()` holds `available()` bytes, of which `consume` takes some.
  bool ensure() { return pos_ < end_ || fill(); }
  const uint8_t* data() const { return buf_.data() + pos_; }
  size_t available() const { return end_ - pos_; }
  void consume(size_t n) { pos_ += n; }

  bool failed = false;

 private:
  bool fill();

  int fd_;
  std::vector<uint8_t> buf_;
  size_t pos_ = 0;
  size_t end_ = 0;
};

}  // namespace kestrivo
