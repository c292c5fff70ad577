/*
 * Serves reads from one of two sources, a file or a string, against a size taken once at
 * construction.
 */
#include "tavrod/tools/archive_bytes.h"

ArchiveBytes::ArchiveBytes(dos::File* file) : file_(file) {
  off_t size = file->size();
  size_ = size > 0 ? static_cast<uint64_t>(size) : 0;
}

ArchiveBytes::ArchiveBytes(const std::string* bytes) : bytes_(bytes), size_(bytes->size()) {}

bool ArchiveBytes::read(uint64_t offset, size_t n, std::string* out) {
  // Subtracting after the first test cannot wrap, whereas offset + n could for a huge offset read
  // from a header.
  if (offset > size_ || n > size_ - offset) {
    return false;
  }
  if (bytes_ != nullptr) {
    out->assign(*bytes_, static_cast<size_t>(offset), n);
    return true;
  }
  out->resize(n);
  return file_->seek(static_cast<off_t>(offset)) && file_->read(&(*out)[0], n) == n;
}

uint64_t le_field(const std::string& s, size_t at, int width) {
  uint64_t v = 0;
  for (int i = width - 1; i >= 0; --i) {
    v = (v << 8) | static_cast<unsigned char>(s[at + static_cast<size_t>(i)]);
  }
  return v;
}
