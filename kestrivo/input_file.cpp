/*
 * Wraps the POSIX open and read calls so that interrupted and short reads are handled here and not
 * by callers. A descriptor from open_regular_file goes either to read_full, after which the caller
 * still has to close it, or to a ByteReader, which closes it itself. In the reader, fill loads the
 * buffer, and read and skip use it up by moving pos_ towards end_.
 */
#include "kestrivo/input_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kestrivo {
namespace {

// Large enough that a copy runs at the speed of the disk, not of the calls.
const size_t k_read_buffer_size = 256 * 1024;

}  // namespace

int open_regular_file(const std::string& path, struct stat* st, bool follow_links) {
  // O_NONBLOCK: opening a FIFO without a writer would otherwise wait forever.
  int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (follow_links ? 0 : O_NOFOLLOW);
  int fd = open(path.c_str(), flags);
  if (fd < 0) {
    return -1;
  }
  struct stat own;
  struct stat* s = st ? st : &own;
  // Checked on the open descriptor, not the path, so the file examined is the one that will be
  // read.
  if (fstat(fd, s) != 0 || !S_ISREG(s->st_mode)) {
    close(fd);
    return -1;
  }
  int status = fcntl(fd, F_GETFL);
  if (status >= 0) {
    fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
  }
  return fd;
}

long read_full(int fd, uint8_t* data, size_t n) {
  size_t got = 0;
  while (got < n) {
    ssize_t r = ::read(fd, data + got, n - got);
    if (r < 0 && errno == EINTR) {
      continue;
    }
    if (r < 0) {
      return -1;
    }
    if (r == 0) {
      break;
    }
    got += static_cast<size_t>(r);
  }
  return static_cast<long>(got);
}

ByteReader::ByteReader(int fd) : fd_(fd), buf_(k_read_buffer_size) {}

ByteReader::~ByteReader() {
  if (fd_ >= 0) {
    close(fd_);
  }
}

bool ByteReader::fill() {
  if (failed || fd_ < 0) {
    return false;
  }
  // Emptied before reading, so that after an error or the end pos_ equals end_ and no old bytes
  // are handed out again.
  pos_ = 0;
  end_ = 0;
  for (;;) {
    ssize_t r = ::read(fd_, buf_.data(), buf_.size());
    if (r < 0 && errno == EINTR) {
      continue;
    }
    if (r < 0) {
      failed = true;
      return false;
    }
    end_ = static_cast<size_t>(r);
    return r > 0;
  }
}

size_t ByteReader::read(uint8_t* data, size_t n) {
  size_t got = 0;
  while (got < n && ensure()) {
    size_t k = std::min(n - got, available());
    memcpy(data + got, buf_.data() + pos_, k);
    pos_ += k;
    got += k;
  }
  return got;
}

size_t ByteReader::skip(size_t n) {
  size_t got = 0;
  while (got < n && ensure()) {
    size_t k = std::min(n - got, available());
    pos_ += k;
    got += k;
  }
  return got;
}

}  // namespace kestrivo
