#include "adapters/src/volumes.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <functional>
#include <vector>

#include "adapters/src/self_extracting.h"
#include "adapters/src/unpack.h"
#include "adapters/src/zip_end.h"

namespace adapter {
namespace {

constexpr unsigned k_arj_longest_header = 2600;
constexpr unsigned k_arj_volume = 0x04;   // goes on in the next volume
constexpr unsigned k_arj_extfile = 0x08;  // began in the volume before
// Where arj itself stops looking for the main header behind a program.
constexpr uint64_t k_arj_search = 1 << 20;

bool read_at(int fd, uint64_t at, size_t n, std::vector<unsigned char>* out) {
  out->resize(n);
  return pread(fd, out->data(), n, static_cast<off_t>(at)) == static_cast<ssize_t>(n);
}

// One ARJ header at `at`: its basic header (empty at the end of the
// archive), and where what follows it begins (behind its extended headers).
bool arj_header(int fd, uint64_t at, std::vector<unsigned char>* basic, uint64_t* next) {
  std::vector<unsigned char> head;
  if (!read_at(fd, at, 4, &head) || head[0] != 0x60 || head[1] != 0xea) {
    return false;
  }
  unsigned size = u16_at(&head[2]);
  if (size == 0) {
    basic->clear();
    return true;
  }
  if (size > k_arj_longest_header || !read_at(fd, at + 4, size + 4, basic) ||
      crc32(0, basic->data(), size) != u32_at(&(*basic)[size])) {
    return false;
  }
  basic->resize(size);
  uint64_t p = at + 4 + size + 4;
  for (std::vector<unsigned char> ext; read_at(fd, p, 2, &ext) && u16_at(ext.data()) != 0;) {
    p += 2 + u16_at(ext.data()) + 4;
  }
  *next = p + 2;
  return true;
}

// The first place that holds a main header whose CRC is right, as arj finds it.
bool find_arj_main(int fd, std::vector<unsigned char>* basic, uint64_t* next) {
  for (int64_t at = find_from(fd, 0, k_arj_search, "\x60\xea"); at >= 0;
       at = find_from(fd, static_cast<uint64_t>(at) + 1, k_arj_search, "\x60\xea")) {
    if (arj_header(fd, static_cast<uint64_t>(at), basic, next) && basic->size() >= 8 && (*basic)[6] == 2) {
      return true;
    }
  }
  return false;
}

// Variable-length numbers of a RAR 5 header.
bool vint(const std::vector<unsigned char>& b, size_t* at, uint64_t* value) {
  *value = 0;
  for (unsigned shift = 0; *at < b.size() && shift < 64; shift += 7) {
    unsigned char c = b[(*at)++];
    *value |= static_cast<uint64_t>(c & 0x7f) << shift;
    if ((c & 0x80) == 0) {
      return true;
    }
  }
  return false;
}

bool rar5_is_volume(int fd, uint64_t start) {
  std::vector<unsigned char> b;
  if (!read_at(fd, start + 8, 64, &b)) {
    return false;
  }
  size_t at = 4;  // behind the header's CRC
  uint64_t size, type, flags, skip, archive_flags;
  if (!vint(b, &at, &size) || !vint(b, &at, &type) || type != 1 || !vint(b, &at, &flags)) {
    return false;
  }
  for (uint64_t bit : {1u, 2u}) {  // the extra area's size, the data's size
    if ((flags & bit) != 0 && !vint(b, &at, &skip)) {
      return false;
    }
  }
  return vint(b, &at, &archive_flags) && (archive_flags & 1) != 0;
}

}  // namespace

namespace {

/// Calls `main` with the main header's basic header, then `file` with each
/// file header's, in archive order, until one returns true (then true).
bool any_arj_header(int fd, const std::function<bool(const std::vector<unsigned char>&)>& main,
                    const std::function<bool(const std::vector<unsigned char>&)>& file) {
  std::vector<unsigned char> basic;
  uint64_t next = 0;
  if (!find_arj_main(fd, &basic, &next)) {
    return false;
  }
  if (main(basic)) {
    return true;
  }
  struct stat st;
  uint64_t size = fstat(fd, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
  while (next < size && arj_header(fd, next, &basic, &next) && basic.size() >= 16) {
    if (file(basic)) {
      return true;
    }
    next += u32_at(&basic[12]);  // the packed data
  }
  return false;
}

}  // namespace

bool arj_is_volume(int fd) {
  return any_arj_header(
      fd, [](const std::vector<unsigned char>& main) { return (main[4] & k_arj_volume) != 0; },
      [](const std::vector<unsigned char>& file) { return (file[4] & (k_arj_volume | k_arj_extfile)) != 0; });
}

std::string arj_name_with_control(int fd) {
  std::string found;
  any_arj_header(
      fd, [](const std::vector<unsigned char>&) { return false; },
      [&found](const std::vector<unsigned char>& file) {
        // The name follows the fixed part, whose size is the header's first byte.
        std::string name;
        for (size_t i = file[0]; i < file.size() && file[i] != 0; ++i) {
          name += static_cast<char>(file[i]);
        }
        for (unsigned char c : name) {
          if (c < 0x20 || c == 0x7f) {
            found = name;
            return true;
          }
        }
        return false;
      });
  return found;
}

bool rar_or_zip_is_volume(int fd, uint64_t start) {
  if (holds_at(fd, start, std::string("Rar!\x1a\x07\x00", 7))) {
    std::vector<unsigned char> main;
    return read_at(fd, start + 7, 5, &main) && main[2] == 0x73 && (u16_at(&main[3]) & 0x0001) != 0;
  }
  if (holds_at(fd, start, std::string("Rar!\x1a\x07\x01\x00", 8))) {
    return rar5_is_volume(fd, start);
  }
  if (holds_at(fd, start, "PK\x07\x08") || holds_at(fd, start, "PK00")) {
    return true;
  }
  struct stat st;
  ZipEnd end;
  // 0xffff: the number stands in the ZIP64 record (of one disk, as zip writes it).
  auto other = [](unsigned disk) { return disk != 0 && disk != 0xffff; };
  return fstat(fd, &st) == 0 && find_zip_end(fd, start, static_cast<uint64_t>(st.st_size), &end) &&
         (other(end.disk) || other(end.directory_disk));
}

Status refused_volume(const std::string& archive) {
  return refused_archive(archive, "it is one volume of a multi-volume set, which holds only part of its files");
}

}  // namespace adapter
