#include "kestrivo/gif_stream.h"

#include <unistd.h>

#include <cstring>
#include <new>

#include "kestrivo/input_file.h"
#include "kestrivo/span_writer.h"

namespace kestrivo {
namespace {

// Moves what is left to the front and reads once more behind it; a read
// that comes back short has met the end of the file.
void refill(GifStream& s) {
  size_t left = s.end - s.pos;
  memmove(s.buf.get(), s.buf.get() + s.pos, left);
  s.pos = 0;
  s.end = left;
  long got = read_full(s.fd, s.buf.get() + s.end, s.read_size);
  s.failed = got < 0;
  s.at_eof = got < static_cast<long>(s.read_size);
  s.end += got > 0 ? static_cast<size_t>(got) : 0;
}

}  // namespace

GifStream::~GifStream() {
  if (fd >= 0) {
    close(fd);
  }
}

bool gif_stream_init(GifStream* s, size_t read_size) {
  s->read_size = read_size;
  s->buf.reset(new (std::nothrow) uint8_t[read_size + k_gif_unit_max]);
  return s->buf != nullptr;
}

bool gif_stream_need(GifStream& s, size_t n, SpanWriter* out) {
  while (s.available() < n) {
    if (s.at_eof) {
      return false;
    }
    if (out != nullptr && !out->flush()) {
      return false;
    }
    refill(s);
  }
  return true;
}

}  // namespace kestrivo
