// ARC: a run of headers, each 0x1A, a method byte, a 13-byte name and the
// sizes, date and CRC-16, the compressed data behind it, up to the mark
// 0x1A 0x00 that ends the archive. Method 1 has the short header of the
// first ARC (no original size: the file is stored). ARC+ adds information
// records (methods 20 to 29), which are stepped over, and subdirectories
// (method 30): a nested run of headers with its own end mark, inside the
// directory's compressed size.
#include "tavrod/tools/archive_listing.h"

namespace {

const size_t k_header = 29;
const size_t k_old_header = 25;
const size_t k_name_field = 13;
const unsigned k_method_old_stored = 1;
const unsigned k_method_last_file = 11;  // PAK's distilled, the last file method
const unsigned k_method_first_info = 20;
const unsigned k_method_last_info = 29;
const unsigned k_method_directory = 30;
const int k_max_depth = 32;

bool fail(std::string* err, const std::string& why) {
  *err = why;
  return false;
}

/// The headers from `at` up to their end mark, all inside `end`.
bool list_run(ArchiveBytes* bytes, uint64_t at, uint64_t end, const std::string& prefix, int depth,
              ArchiveListing* listing, std::string* err) {
  if (depth > k_max_depth) {
    return fail(err, "subdirectories nested too deep");
  }
  for (;;) {
    std::string mark, header;
    if (end - at < 2 || !bytes->read(at, 2, &mark)) {
      return fail(err, "no end mark (truncated?)");
    }
    if (mark[0] != '\x1A') {
      return fail(err, "no ARC header where one must stand");
    }
    unsigned method = static_cast<unsigned char>(mark[1]);
    if (method == 0) {
      return true;
    }
    size_t size = method == k_method_old_stored ? k_old_header : k_header;
    if (end - at < size || !bytes->read(at, size, &header)) {
      return fail(err, "a header that runs past the end (truncated?)");
    }
    size_t nul = header.find('\0', 2);
    if (nul == std::string::npos || nul >= 2 + k_name_field) {
      return fail(err, "a name that does not end in its field");
    }
    std::string name = header.substr(2, nul - 2);
    uint64_t csize = le_field(header, 15, 4);
    uint64_t data_at = at + size;
    if (end - data_at < csize) {
      return fail(err, "a file whose data runs past the end (truncated?)");
    }
    bool file = method <= k_method_last_file;
    bool directory = method == k_method_directory;
    if (!file && !directory && (method < k_method_first_info || method > k_method_last_info)) {
      return fail(err, "an unknown method");
    }
    if ((file || directory) &&
        (!is_safe_stored_name(name) || name.find_first_of("/\\") != std::string::npos)) {
      return fail(err, "a stored name that is empty, holds a separator or climbs out");
    }
    if (file) {
      uint64_t usize = method == k_method_old_stored ? csize : le_field(header, 25, 4);
      listing->files.push_back({prefix + name, usize, static_cast<uint32_t>(le_field(header, 23, 2))});
    } else if (directory &&
               !list_run(bytes, data_at, data_at + csize, prefix + name + "/", depth + 1, listing, err)) {
      return false;
    }
    at = data_at + csize;
  }
}

}  // namespace

bool list_arc(ArchiveBytes* bytes, ArchiveListing* listing, std::string* err) {
  *listing = ArchiveListing();
  listing->crc = ListedCrc::arc_crc16;
  return list_run(bytes, 0, bytes->size(), "", 0, listing, err);
}
