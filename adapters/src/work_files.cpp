/*
 * Reads the work directory for other code: one walk turns its entries into a flat list with kinds
 * and sizes, and two checksum functions feed a file's contents through read_all, chunk by chunk,
 * into a running sum.
 */
#include "adapters/src/work_files.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include "adapters/src/walk.h"

namespace adapter {

bool read_all(int dir_fd, const std::string& rel, const std::function<void(const unsigned char*, size_t)>& take) {
  int fd = openat(dir_fd, rel.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  // One buffer serves every call, so `take` must use the bytes before it returns and must not call
  // read_all itself.
  static unsigned char buf[1 << 16];
  ssize_t got;
  while ((got = read(fd, buf, sizeof buf)) > 0) {
    take(buf, static_cast<size_t>(got));
  }
  close(fd);
  // read gives 0 at the end of the file and -1 on an error. On an error `take` may already have
  // had some chunks, so a checksum counts only when this returns true.
  return got == 0;
}

Status list_work_files(int work_fd, const std::string& work, std::vector<WorkFile>* files) {
  WalkEnd end = walk_tree(work_fd, WalkOptions{}, [&](const WalkEntry& e) {
    WorkFile f;
    f.rel = e.rel;
    f.kind = S_ISREG(e.st.st_mode)   ? FileKind::file
             : S_ISLNK(e.st.st_mode) ? FileKind::link
             : S_ISDIR(e.st.st_mode) ? FileKind::directory
                                     : FileKind::other;
    f.size = static_cast<uint64_t>(e.st.st_size);
    files->push_back(f);
    return true;
  });
  if (end != WalkEnd::done) {
    return fail(k_bad, "cannot read the work directory " + work);
  }
  return {};
}

bool file_crc32(int work_fd, const std::string& rel, uint32_t* crc) {
  uLong sum = crc32(0L, Z_NULL, 0);
  bool ok = read_all(work_fd, rel, [&](const unsigned char* p, size_t n) { sum = crc32(sum, p, static_cast<uInt>(n)); });
  *crc = static_cast<uint32_t>(sum);
  return ok;
}

namespace {

// CRC-16 as ARC computes it (polynomial 0xA001, reflected), continued.
uint16_t crc16_update(uint16_t crc, const unsigned char* data, size_t n) {
  // The low bit goes first: from crc 0, the single byte 0x01 gives 0xa001 after one step and
  // 0xc0c1 after all eight.
  for (size_t i = 0; i < n; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xa001) : static_cast<uint16_t>(crc >> 1);
    }
  }
  return crc;
}

}  // namespace

bool file_crc16(int work_fd, const std::string& rel, uint16_t* crc) {
  // Starts at 0, so an empty file has the checksum 0.
  uint16_t sum = 0;
  bool ok = read_all(work_fd, rel, [&](const unsigned char* p, size_t n) { sum = crc16_update(sum, p, n); });
  *crc = sum;
  return ok;
}

}  // namespace adapter
