#include "kestrivo/byte_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "kestrivo/input_file.h"

namespace kestrivo {
namespace {

const size_t k_write_buffer_size = 256 * 1024;
const size_t k_direct_write_size = 64 * 1024;
// Written data is sent on to the disk in steps of this size while the copy
// goes on, so that the closing flush to disk has less left to wait for.
const off_t k_writeback_step = 8 * 1024 * 1024;

}  // namespace

ByteWriter::ByteWriter(int fd) : fd_(fd), buf_(k_write_buffer_size) {}

void ByteWriter::write(const uint8_t* data, size_t n) {
  // A long span goes out straight from where it lies, without a copy.
  if (n >= k_direct_write_size) {
    if (flush()) {
      write_all(data, n);
    }
    return;
  }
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
  write_all(buf_.data(), used_);
  used_ = 0;
  return !failed;
}

void ByteWriter::write_all(const uint8_t* data, size_t n) {
  size_t done = 0;
  while (!failed && done < n) {
    ssize_t r = ::write(fd_, data + done, n - done);
    if (r < 0 && errno == EINTR) {
      continue;
    }
    if (r <= 0) {
      failed = true;
      break;
    }
    done += static_cast<size_t>(r);
  }
  written_ += static_cast<off_t>(done);
  if (written_ - sent_to_disk_ >= k_writeback_step) {
    // Only a hint: errors show at the flush to disk.
    sync_file_range(fd_, sent_to_disk_, written_ - sent_to_disk_, SYNC_FILE_RANGE_WRITE);
    sent_to_disk_ = written_;
  }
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
