/*
 * Turns the central directory of a ZIP into a list of ZipMember records. The end record from
 * find_zip_end gives the directory's size, the directory is read in one go from just in front of
 * that record, and its headers are then walked one after the other. A ZIP64 mark or a header that
 * does not fit makes it return false, and the records appended by then stay in the caller's
 * vector.
 */
#include "adapters/src/zip_directory.h"

#include <sys/stat.h>
#include <unistd.h>

#include "adapters/src/self_extracting.h"
#include "adapters/src/zip_end.h"

namespace adapter {
namespace {

constexpr size_t k_central_header = 46;
constexpr uint32_t k_zip64_mark = 0xffffffffu;

}  // namespace

bool read_zip_directory(int fd, uint64_t start, std::vector<ZipMember>* members) {
  struct stat st;
  ZipEnd end;
  uint64_t size = 0;
  if (fstat(fd, &st) == 0) {
    size = static_cast<uint64_t>(st.st_size);
  }
  // Bytes after the archive are no reason to leave its old methods to a
  // reader that cannot decode them.
  if (size == 0 || !(find_zip_end(fd, start, size, &end) || find_zip_end(fd, start, size, &end, false)) ||
      end.entries == 0xffff || end.directory_size == k_zip64_mark || end.directory_offset == k_zip64_mark ||
      (end.at >= 20 && holds_at(fd, end.at - 20, "PK\x06\x07")) || end.directory_size > end.at - start) {
    return false;
  }
  // A program in front moves every offset by its length (unzip's "extra bytes").
  uint64_t directory = end.at - end.directory_size;
  // The recorded offset may be smaller than the real one but not larger: the unsigned subtraction
  // below would wrap.
  if (directory < end.directory_offset) {
    return false;
  }
  // With 512 bytes in front, a directory recorded at 1000 is found at 1512, so the shift is 512.
  uint64_t shift = directory - end.directory_offset;
  std::string bytes(end.directory_size, '\0');
  if (pread(fd, &bytes[0], bytes.size(), static_cast<off_t>(directory)) != static_cast<ssize_t>(bytes.size())) {
    return false;
  }
  const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t at = 0;
  for (unsigned i = 0; i < end.entries; ++i) {
    if (at + k_central_header > bytes.size() || bytes.compare(at, 4, "PK\x01\x02") != 0) {
      return false;
    }
    const unsigned char* h = p + at;
    size_t name_length = u16_at(h + 28);
    size_t next = at + k_central_header + name_length + u16_at(h + 30) + u16_at(h + 32);
    // Name, extra field and comment must end inside the directory, which also keeps the substr
    // below in range.
    if (next > bytes.size()) {
      return false;
    }
    ZipMember m;
    m.name = bytes.substr(at + k_central_header, name_length);
    m.flags = u16_at(h + 8);
    m.method = u16_at(h + 10);
    m.time = u16_at(h + 12);
    m.date = u16_at(h + 14);
    m.crc = u32_at(h + 16);
    m.packed = u32_at(h + 20);
    m.size = u32_at(h + 24);
    uint32_t local = u32_at(h + 42);
    if (m.packed == k_zip64_mark || m.size == k_zip64_mark || local == k_zip64_mark) {
      return false;
    }
    m.local = local + shift;
    members->push_back(m);
    at = next;
  }
  return true;
}

}  // namespace adapter
