#include "kestrivo/span_writer.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kestrivo {
namespace {

// A run shorter than this is copied to lie beside its neighbours: one
// entry of a writev costs about as much as copying that many bytes.
const size_t k_copy_below = 256;
const size_t k_own_size = 64 * 1024;
const size_t k_max_spans = IOV_MAX;
// Written data is sent on to the disk in steps of this size while the copy
// goes on, so that the closing flush to disk has less left to wait for.
const off_t k_writeback_step = 8 * 1024 * 1024;

}  // namespace

SpanWriter::SpanWriter(int fd) : fd_(fd), own_(new uint8_t[k_own_size]) {
  pending_.reserve(k_max_spans);
}

void SpanWriter::put(const uint8_t* data, size_t n) {
  close_open_run();
  copy_in(data, n);
}

bool SpanWriter::flush() {
  close_open_run();
  write_pending();
  return !failed;
}

void SpanWriter::close_open_run() {
  const uint8_t* data = open_;
  size_t n = open_size_;
  open_ = nullptr;
  open_size_ = 0;
  if (n == 0) {
    return;
  }
  if (n < k_copy_below) {
    copy_in(data, n);
  } else {
    push(data, n);
  }
}

void SpanWriter::copy_in(const uint8_t* data, size_t n) {
  while (n > 0) {
    // Written out first when full, so that the piece never moves.
    if (own_used_ == k_own_size || pending_.size() == k_max_spans) {
      write_pending();
    }
    size_t k = std::min(n, k_own_size - own_used_);
    uint8_t* at = own_.get() + own_used_;
    memcpy(at, data, k);
    own_used_ += k;
    data += k;
    n -= k;
    push(at, k);
  }
}

void SpanWriter::push(const uint8_t* data, size_t n) {
  if (!pending_.empty()) {
    iovec& last = pending_.back();
    if (static_cast<const uint8_t*>(last.iov_base) + last.iov_len == data) {
      last.iov_len += n;
      return;
    }
  }
  if (pending_.size() == k_max_spans) {
    write_pending();
  }
  pending_.push_back({const_cast<uint8_t*>(data), n});
}

void SpanWriter::write_pending() {
  iovec* v = pending_.data();
  size_t count = pending_.size();
  off_t done = 0;
  while (!failed && count > 0) {
    ssize_t r = ::writev(fd_, v, static_cast<int>(count));
    if (r < 0 && errno == EINTR) {
      continue;
    }
    if (r <= 0) {
      failed = true;
      break;
    }
    done += r;
    // Past what went out: whole entries, then into the one cut.
    size_t left = static_cast<size_t>(r);
    while (count > 0 && left >= v->iov_len) {
      left -= v->iov_len;
      ++v;
      --count;
    }
    if (count > 0) {
      v->iov_base = static_cast<uint8_t*>(v->iov_base) + left;
      v->iov_len -= left;
    }
  }
  pending_.clear();
  own_used_ = 0;
  written_ += done;
  if (written_ - sent_to_disk_ >= k_writeback_step) {
    // Only a hint: errors show at the flush to disk.
    sync_file_range(fd_, sent_to_disk_, written_ - sent_to_disk_, SYNC_FILE_RANGE_WRITE);
    sent_to_disk_ = written_;
  }
}

}  // namespace kestrivo
