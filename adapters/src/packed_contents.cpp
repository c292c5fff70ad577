/*
 * Reads a finished archive back into PackedEntry records that a repack can be compared against.
 * The ZIP reader computes size and CRC from the unpacked data, while the ARJ and ARC readers load
 * the whole file into memory, step from header to header and take the recorded values. A reader
 * returns true only once it has met the archive's end. Entries found before a failure stay in the
 * caller's vector, so check the result before using the list.
 */
#include "adapters/src/packed_contents.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include "adapters/src/archive_reader.h"

namespace adapter {
namespace {

constexpr unsigned k_arj_directory = 3;
constexpr unsigned k_arj_special = 6;  // links and other special files of Unix
constexpr unsigned k_arj_main_header = 2;

// Little-endian, built from the highest byte down: 0x60 0xEA gives 0xEA, then 0xEA60. It checks no
// bounds, so callers first compare the range with b.size().
uint32_t le(const std::string& b, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) {
    v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<size_t>(i)]);
  }
  return v;
}

bool read_file(const std::string& path, std::string* bytes) {
  return read_all(AT_FDCWD, path, [&](const unsigned char* p, size_t n) {
    bytes->append(reinterpret_cast<const char*>(p), n);
  });
}

}  // namespace

bool zip_contents(const std::string& path, std::vector<PackedEntry>* entries) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  ArchiveReader r;
  std::string error;
  bool ok = open_archive(fd, 0, ArchiveFormat::zip, &r, &error);
  archive_entry* e;
  int got = ARCHIVE_FATAL;
  while (ok && (got = archive_read_next_header(r.a, &e)) == ARCHIVE_OK) {
    PackedEntry p;
    p.name = entry_name(r, e);
    unsigned type = archive_entry_filetype(e);
    p.kind = type == AE_IFDIR ? FileKind::directory : type == AE_IFLNK ? FileKind::link : FileKind::file;
    if (p.kind == FileKind::file) {
      p.crc_kind = CrcKind::crc32;
      uLong crc = crc32(0L, Z_NULL, 0);
      const void* block;
      size_t size;
      la_int64_t offset;
      int data;
      while ((data = archive_read_data_block(r.a, &block, &size, &offset)) == ARCHIVE_OK) {
        if (size == 0) {
          continue;  // with a null block, which would start the CRC afresh
        }
        crc = crc32(crc, static_cast<const Bytef*>(block), static_cast<uInt>(size));
        // Blocks carry their own offset: 1000 bytes at 65536 make the size 66536. An empty file
        // keeps 0.
        p.size = static_cast<uint64_t>(offset) + size;
      }
      p.crc = static_cast<uint32_t>(crc);
      // Anything but the normal end of the data, a warning included, ends the header loop and
      // fails the archive.
      ok = data == ARCHIVE_EOF;
    }
    entries->push_back(p);
  }
  close(fd);
  return ok && got == ARCHIVE_EOF;
}

// Headers: 0x60 0xEA, the basic header's size (0 ends the archive), the
// basic header, its CRC-32, extended headers (each a size, data and CRC),
// then the entry's compressed data.
bool arj_contents(const std::string& path, std::vector<PackedEntry>* entries) {
  std::string b;
  if (!read_file(path, &b)) {
    return false;
  }
  size_t at = 0;
  for (;;) {
    if (at + 4 > b.size() || le(b, at, 2) != 0xea60) {
      return false;
    }
    size_t size = le(b, at + 2, 2);
    if (size == 0) {
      return true;
    }
    size_t basic = at + 4;
    // At least 30 bytes keep the fixed fields read below inside the header, and the range is
    // tested before the CRC reads it.
    if (size < 30 || basic + size + 4 > b.size() || crc32(0L, reinterpret_cast<const Bytef*>(&b[basic]),
                                                          static_cast<uInt>(size)) != le(b, basic + size, 4)) {
      return false;
    }
    size_t first = static_cast<unsigned char>(b[basic]);
    unsigned type = static_cast<unsigned char>(b[basic + 6]);
    size_t name_end = b.find('\0', basic + first);
    if (first > size || name_end == std::string::npos || name_end >= basic + size) {
      return false;
    }
    at = basic + size + 4;
    // Each pass skips a 2-byte size, the data and a 4-byte CRC, so a size of 10 moves 16 bytes.
    // The zero size that ends the list is stepped over afterwards.
    for (size_t ext; at + 2 <= b.size() && (ext = le(b, at, 2)) != 0; at += 2 + ext + 4) {
    }
    at += 2;
    if (type == k_arj_main_header) {
      continue;
    }
    uint32_t compressed = le(b, basic + 12, 4);
    PackedEntry p;
    p.name = b.substr(basic + first, name_end - basic - first);
    p.kind = type == k_arj_directory ? FileKind::directory : type == k_arj_special ? FileKind::link : FileKind::file;
    p.size = le(b, basic + 16, 4);
    if (p.kind == FileKind::file) {
      p.crc_kind = CrcKind::crc32;
      p.crc = le(b, basic + 20, 4);
    }
    entries->push_back(p);
    // Data cut short is noticed at the top of the loop, where no further header fits.
    at += compressed;
  }
}

// Headers: 0x1A, the method (0 ends the archive), a 13-byte name, the
// compressed size, date, time, CRC-16 and (from method 2 on) the original
// size, then the data.
bool arc_contents(const std::string& path, std::vector<PackedEntry>* entries) {
  std::string b;
  if (!read_file(path, &b)) {
    return false;
  }
  size_t at = 0;
  for (;;) {
    if (at + 2 > b.size() || b[at] != '\x1a') {
      return false;
    }
    unsigned method = static_cast<unsigned char>(b[at + 1]);
    if (method == 0) {
      return true;
    }
    // 1 + 1 + 13 + 4 + 2 + 2 + 2 = 25 bytes, and 4 more for the original size. Method 1 has no
    // such field, so its compressed size serves as both.
    size_t header = method == 1 ? 25 : 29;
    if (at + header > b.size()) {
      return false;
    }
    PackedEntry p;
    p.name = b.substr(at + 2, 13);
    p.name.resize(p.name.find('\0') == std::string::npos ? 13 : p.name.find('\0'));
    uint32_t compressed = le(b, at + 15, 4);
    p.crc_kind = CrcKind::crc16;
    p.crc = le(b, at + 23, 2);
    p.size = method == 1 ? compressed : le(b, at + 25, 4);
    entries->push_back(p);
    at += header + compressed;
  }
}

}  // namespace adapter
