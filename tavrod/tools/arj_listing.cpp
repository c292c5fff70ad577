// ARJ: the main header at the start, then one file header a file, each a
// basic header with its own CRC-32 and extended headers behind it, up to
// the empty header that ends the archive. A file's compressed data follows
// its header and must lie inside the archive.
#include <zlib.h>

#include "tavrod/tools/archive_listing.h"

namespace {

const size_t k_max_basic = 2600;
const size_t k_min_first = 30;
const unsigned k_flag_garbled = 0x01;
const unsigned k_flag_volume = 0x04;    // the file goes on in the next volume
const unsigned k_flag_ext_file = 0x08;  // the file began in the previous one
const unsigned k_host_unix = 2;
enum FileType { k_binary = 0, k_text = 1, k_comment = 2, k_directory = 3, k_label = 4, k_chapter = 5 };

bool fail(std::string* err, const std::string& why) {
  *err = why;
  return false;
}

/// One header: its basic part and where the data behind it starts; `end`
/// says it was the empty header that ends the archive.
struct Header {
  bool end = false;
  std::string basic;
  std::string name;
  uint64_t data_at = 0;
};

/// The NUL-terminated text at `at` of the basic header, which must end
/// inside it.
bool text_at(const std::string& basic, size_t at, std::string* text, size_t* next) {
  size_t nul = at < basic.size() ? basic.find('\0', at) : std::string::npos;
  if (nul == std::string::npos) {
    return false;
  }
  *text = basic.substr(at, nul - at);
  *next = nul + 1;
  return true;
}

bool read_header(ArchiveBytes* bytes, uint64_t at, Header* h, std::string* err) {
  std::string head, crc, ext;
  if (!bytes->read(at, 4, &head) || head[0] != '\x60' || head[1] != '\xEA') {
    return fail(err, "no ARJ header where one must stand (truncated?)");
  }
  size_t size = static_cast<size_t>(le_field(head, 2, 2));
  if (size == 0) {
    h->end = true;
    return true;
  }
  if (size > k_max_basic || !bytes->read(at + 4, size, &h->basic) ||
      !bytes->read(at + 4 + size, 4, &crc)) {
    return fail(err, "a header that runs past the end (truncated?)");
  }
  if (crc32(0, reinterpret_cast<const Bytef*>(h->basic.data()), static_cast<uInt>(size)) !=
      le_field(crc, 0, 4)) {
    return fail(err, "a header with a wrong CRC");
  }
  size_t first = static_cast<unsigned char>(h->basic[0]);
  std::string comment;
  size_t after_name = 0, after_comment = 0;
  if (first < k_min_first || first > size || !text_at(h->basic, first, &h->name, &after_name) ||
      !text_at(h->basic, after_name, &comment, &after_comment)) {
    return fail(err, "a header whose fields do not fit it");
  }
  // Extended headers, each with its size and CRC, up to an empty one.
  uint64_t next = at + 4 + size + 4;
  for (;;) {
    if (!bytes->read(next, 2, &ext)) {
      return fail(err, "extended headers that run past the end (truncated?)");
    }
    uint64_t ext_size = le_field(ext, 0, 2);
    next += 2;
    if (ext_size == 0) {
      break;
    }
    if (bytes->size() - next < ext_size + 4) {
      return fail(err, "extended headers that run past the end (truncated?)");
    }
    next += ext_size + 4;
  }
  h->data_at = next;
  return true;
}

unsigned byte_at(const std::string& basic, size_t at) {
  return static_cast<unsigned char>(basic[at]);
}

/// Adds the file of header `h` to the listing; false for an entry that
/// cannot be given back whole.
bool take_file(const Header& h, ArchiveListing* listing, std::string* err) {
  unsigned flags = byte_at(h.basic, 4);
  unsigned type = byte_at(h.basic, 6);
  if (!is_safe_stored_name(h.name)) {
    return fail(err, "a stored name that is empty, holds a NUL or climbs out");
  }
  if (flags & k_flag_garbled) {
    return fail(err, "an encrypted entry");
  }
  if (flags & (k_flag_volume | k_flag_ext_file)) {
    return fail(err, "a file split over volumes");
  }
  if (type == k_directory || type == k_label || type == k_chapter) {
    return true;
  }
  if (type != k_binary && type != k_text) {
    return fail(err, "an entry of an unknown type");
  }
  bool link = byte_at(h.basic, 3) == k_host_unix && is_unix_link_mode(static_cast<uint32_t>(le_field(h.basic, 26, 2)));
  if (!link) {
    listing->files.push_back({h.name, le_field(h.basic, 16, 4),
                              static_cast<uint32_t>(le_field(h.basic, 20, 4))});
  }
  return true;
}

}  // namespace

bool list_arj(ArchiveBytes* bytes, ArchiveListing* listing, std::string* err) {
  *listing = ArchiveListing();
  Header main;
  if (!read_header(bytes, 0, &main, err)) {
    return false;
  }
  if (main.end || byte_at(main.basic, 6) != k_comment) {
    return fail(err, "no ARJ main header");
  }
  if (byte_at(main.basic, 4) & k_flag_volume) {
    return fail(err, "spans several volumes");
  }
  uint64_t at = main.data_at;
  for (;;) {
    Header h;
    if (!read_header(bytes, at, &h, err)) {
      return false;
    }
    if (h.end) {
      return true;
    }
    uint64_t csize = le_field(h.basic, 12, 4);
    if (bytes->size() - h.data_at < csize) {
      return fail(err, "a file whose data runs past the end (truncated?)");
    }
    if (!take_file(h, listing, err)) {
      return false;
    }
    at = h.data_at + csize;
  }
}
