#include "tavrod/tools/work_snapshot.h"

#include <zlib.h>

#include <algorithm>
#include <memory>

#include "tavrod/dos/tree.h"
#include "tavrod/tools/arc_crc.h"

namespace {

const size_t k_chunk = 1 << 16;

/// The size and CRCs of `file` read to its end; false when fewer or more
/// bytes were read than it holds.
bool sum_file(dos::File& file, bool with_arc_crc, char* buffer, SnapshotFile* out) {
  uLong crc = crc32(0, Z_NULL, 0);
  uint16_t crc16 = 0;
  uint64_t total = 0;
  for (;;) {
    size_t n = file.read(buffer, k_chunk);
    if (n == 0) {
      break;
    }
    // zlib takes at most a uInt at a time; a chunk is far below that.
    crc = crc32(crc, reinterpret_cast<const Bytef*>(buffer), static_cast<uInt>(n));
    if (with_arc_crc) {
      crc16 = arc_crc16(crc16, buffer, n);
    }
    total += n;
  }
  off_t size = file.size();
  if (size < 0 || static_cast<uint64_t>(size) != total) {
    return false;
  }
  out->size = total;
  out->crc32 = static_cast<uint32_t>(crc);
  out->arc_crc16 = crc16;
  return true;
}

}  // namespace

bool take_work_snapshot(const std::string& work_path, bool with_arc_crc, WorkSnapshot* snapshot,
                        std::string* err) {
  snapshot->files.clear();
  std::unique_ptr<char[]> buffer(new char[k_chunk]);
  std::string unread;
  bool whole = dos::walk_files(work_path, [&](const std::string& relative, dos::File& file) {
    SnapshotFile entry;
    entry.name = relative;
    if (!sum_file(file, with_arc_crc, buffer.get(), &entry)) {
      unread = relative;
      return false;
    }
    snapshot->files.push_back(std::move(entry));
    return true;
  });
  if (!whole) {
    *err = unread.empty() ? "the work directory cannot be read whole, or holds more than files"
                          : "a file of the work directory cannot be read whole";
    return false;
  }
  std::sort(snapshot->files.begin(), snapshot->files.end(),
            [](const SnapshotFile& a, const SnapshotFile& b) { return a.name < b.name; });
  return true;
}
