#include "kestrivo/byte_writer.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "kestrivo/input_file.h"

namespace kestrivo {
namespace {

const size_t k_write_buffer_size = 256 * 1024;

}  // namespace

ByteWriter::ByteWriter(int fd) : fd_(fd), buf_(k_write_buffer_size) {}

void ByteWriter::write(const uint8_t* data, size_t n) {
  while (n > 0) {
    if (used_ == buf_.size()) {
      flush();
    }
    size_t k = std::min(n, buf_.size() - used_);
    memcpy(buf_.data() + used_, data, k);
    used_ += k;
    data += k;
    n -= k;
  }
}

bool ByteWriter::flush() {
  size_t done = 0;
  while (!failed && done < used_) {
    ssize_t r = ::write(fd_, buf_.data() + done, used_ - done);
    if (r < 0 && errno == EINTR) {
      continue;
    }
    if (r <= 0) {
      failed = true;
      break;
    }
    done += static_cast<size_t>(r);
  }
  used_ = 0;
  return !failed;
}

size_t copy_bytes(ByteReader& in, ByteWriter& out, size_t n) {
  size_t got = 0;
  while (got < n && in.ensure()) {
    size_t k = std::min(n - got, in.available());
    out.write(in.data(), k);
    in.consume(k);
    got += k;
  }
  return got;
}

}  // namespace kestrivo
