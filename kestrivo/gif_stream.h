// The GIF being edited, read through one buffer in large reads. The copy
// walks the blocks inside the buffer; the few bytes of a block that the end
// of the buffer cuts move to its front before the next read.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace kestrivo {

struct SpanWriter;

/// Header, screen descriptor and the largest colour table: the most bytes
/// that the copy needs to see together.
const size_t k_gif_unit_max = 13 + 768;
/// The size of each read of the GIF.
const size_t k_gif_read_size = 1024 * 1024;

/// One open GIF, which it owns and closes. The end of the file and a read
/// error both end the data; `failed` tells them apart.
struct GifStream {
  GifStream() = default;
  ~GifStream();
  GifStream(const GifStream&) = delete;
  GifStream& operator=(const GifStream&) = delete;

  const uint8_t* data() const { return buf.get() + pos; }
  size_t available() const { return end - pos; }
  void consume(size_t n) { pos += n; }

  int fd = -1;
  struct stat st = {};
  std::unique_ptr<uint8_t[]> buf;  // read_size + k_gif_unit_max bytes
  size_t read_size = 0;
  size_t pos = 0;
  size_t end = 0;
  bool at_eof = false;
  bool failed = false;
};

/// Makes the buffer, for reads of `read_size` (at least 1) bytes each.
/// False when it cannot be had. The file comes later, as `fd`.
bool gif_stream_init(GifStream* s, size_t read_size);

/// Makes `n` bytes (at most k_gif_unit_max) available. A read moves the
/// buffer's bytes, so `out`, when given, is written out first. False when
/// the data or the output ends first; what is left of the data is then
/// available.
bool gif_stream_need(GifStream& s, size_t n, SpanWriter* out);

}  // namespace kestrivo
