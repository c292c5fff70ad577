#include "kestrivo/gif_stream.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "kestrivo/span_writer.h"

namespace kestrivo {
namespace {

// Moves what is left to the front and reads once more behind it.
void refill(GifStream& s) {
  size_t left = s.end - s.pos;
  memmove(s.buf.get(), s.buf.get() + s.pos, left);
  s.pos = 0;
  s.end = left;
  size_t got = 0;
  while (got < s.read_size) {
    ssize_t r = ::read(s.fd, s.buf.get() + s.end, s.read_size - got);
    if (r < 0 && errno == EINTR) {
      continue;
    }
    if (r <= 0) {
      s.failed = r < 0;
      s.at_eof = true;
      break;
    }
    s.end += static_cast<size_t>(r);
    got += static_cast<size_t>(r);
  }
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
