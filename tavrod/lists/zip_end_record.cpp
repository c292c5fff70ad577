#include "tavrod/lists/zip_end_record.h"

#include <cstdint>
#include <vector>

namespace {

const uint32_t k_local_header = 0x04034B50;
const uint32_t k_central_header = 0x02014B50;
const uint32_t k_end_record = 0x06054B50;
const uint32_t k_zip64_end_record = 0x06064B50;
const uint32_t k_zip64_locator = 0x07064B50;
const uint32_t k_max32 = 0xFFFFFFFFu;
const uint16_t k_zip64_extra_id = 0x0001;
const uint16_t k_flag_data_descriptor = 0x0008;
const size_t k_zip64_fixed = 52;  // size field and the fixed fields behind it

uint64_t le(const unsigned char* p, int bytes) {
  uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) {
    v = (v << 8) | p[i];
  }
  return v;
}

/// What the walk saw of the central directory and the records behind it.
struct Walk {
  off_t zip_start = 0;
  off_t cd_start = -1;
  off_t cd_end = -1;
  uint64_t cd_count = 0;
  off_t zip64_at = -1;
  unsigned char zip64[k_zip64_fixed] = {};
  off_t locator_at = -1;
  unsigned char locator[16] = {};
};

bool read_at(dos::File* zip, off_t at, void* data, size_t n) {
  return zip->seek(at) && zip->read(data, n) == n;
}

/// The ZIP data of a self-extracting archive starts behind its MZ image.
int zip_data_start(dos::File* zip, off_t* start) {
  unsigned char head[6];
  size_t n = zip->read(head, sizeof head);
  *start = 0;
  if (n < 2 || head[0] != 'M' || head[1] != 'Z') {
    return 0;
  }
  if (n < sizeof head) {
    return 4;
  }
  long last_page = static_cast<long>(le(head + 2, 2));
  long pages = static_cast<long>(le(head + 4, 2));
  long image = (pages - 1) * 512 + (last_page == 0 ? 512 : last_page);
  if (image < 0) {
    return 5;
  }
  *start = image;
  return 0;
}

/// The compressed size of a local header whose 32-bit field says Zip64:
/// the value stands in the Zip64 extra field. 0 or 4/5.
int zip64_compressed_size(dos::File* zip, off_t extra_at, size_t extra_len,
                          const unsigned char* fixed, uint64_t* size) {
  std::vector<unsigned char> extra(extra_len);
  if (!read_at(zip, extra_at, extra.data(), extra_len)) {
    return 4;
  }
  size_t at = 0;
  while (at + 4 <= extra_len) {
    uint64_t id = le(&extra[at], 2);
    size_t len = static_cast<size_t>(le(&extra[at + 2], 2));
    if (id == k_zip64_extra_id) {
      size_t field = le(fixed + 18, 4) == k_max32 ? 8 : 0;
      if (field + 8 > len || at + 4 + field + 8 > extra_len) {
        return 5;
      }
      *size = le(&extra[at + 4 + field], 8);
      return 0;
    }
    at += 4 + len;
  }
  return 5;
}

/// Steps over a local header and its data; 0, 4 or 5.
int step_local(dos::File* zip, off_t at, Walk* walk, off_t* next) {
  unsigned char fixed[26];
  if (zip->read(fixed, sizeof fixed) != sizeof fixed) {
    return 4;
  }
  // The sizes of such an entry stand behind its data: the walk cannot
  // step over it.
  if (le(fixed + 2, 2) & k_flag_data_descriptor) {
    return 5;
  }
  uint64_t name_len = le(fixed + 22, 2);
  uint64_t extra_len = le(fixed + 24, 2);
  uint64_t size = le(fixed + 14, 4);
  off_t extra_at = at + 30 + static_cast<off_t>(name_len);
  if (size == k_max32) {
    int rc = zip64_compressed_size(zip, extra_at, static_cast<size_t>(extra_len), fixed, &size);
    if (rc != 0) {
      return rc;
    }
  }
  if (size > static_cast<uint64_t>(INT64_MAX / 2)) {
    return 5;
  }
  *next = extra_at + static_cast<off_t>(extra_len) + static_cast<off_t>(size);
  // A central directory is only the run of headers after the last file.
  walk->cd_start = -1;
  walk->cd_count = 0;
  return 0;
}

int step_central(dos::File* zip, off_t at, Walk* walk, off_t* next) {
  unsigned char fixed[42];
  if (zip->read(fixed, sizeof fixed) != sizeof fixed) {
    return 4;
  }
  if (walk->cd_start < 0) {
    walk->cd_start = at;
  }
  ++walk->cd_count;
  *next = at + 46 + static_cast<off_t>(le(fixed + 24, 2) + le(fixed + 26, 2) + le(fixed + 28, 2));
  walk->cd_end = *next;
  return 0;
}

int step_zip64_end(dos::File* zip, off_t at, Walk* walk, off_t* next) {
  if (zip->read(walk->zip64, k_zip64_fixed) != k_zip64_fixed) {
    return 4;
  }
  uint64_t size = le(walk->zip64, 8);
  if (size < k_zip64_fixed - 8 || size > static_cast<uint64_t>(INT64_MAX / 2)) {
    return 5;
  }
  walk->zip64_at = at;
  *next = at + 12 + static_cast<off_t>(size);
  return 0;
}

bool field_matches(uint64_t field, uint64_t marker, bool has_zip64, uint64_t zip64_field,
                   uint64_t want) {
  if (has_zip64 && zip64_field != want) {
    return false;
  }
  return field == want || (field == marker && has_zip64);
}

/// The end record must follow the central directory directly (with the
/// Zip64 end record and locator between them if there are any) and agree
/// with it in entry count, size and offset.
bool end_matches_directory(const Walk& walk, const ZipEnd& end) {
  off_t end_at = end.fields_at - 4;
  bool z64 = walk.zip64_at >= 0;
  if (z64 != (walk.locator_at >= 0)) {
    return false;
  }
  off_t dir_end = z64 ? walk.zip64_at : end_at;
  if (z64 && (walk.locator_at != walk.zip64_at + 12 + static_cast<off_t>(le(walk.zip64, 8)) ||
              end_at != walk.locator_at + 20)) {
    return false;
  }
  off_t cd_start = walk.cd_start >= 0 ? walk.cd_start : dir_end;
  off_t cd_end = walk.cd_start >= 0 ? walk.cd_end : dir_end;
  if (cd_end != dir_end) {
    return false;
  }
  uint64_t size = static_cast<uint64_t>(cd_end - cd_start);
  if (!field_matches(le(end.fields + 6, 2), 0xFFFF, z64, le(walk.zip64 + 28, 8), walk.cd_count) ||
      !field_matches(le(end.fields + 8, 4), k_max32, z64, le(walk.zip64 + 36, 8), size)) {
    return false;
  }
  // Offsets count from the start of the file, or from the start of the
  // ZIP data in a self-extracting archive whose offsets were not adjusted.
  for (off_t base : {off_t{0}, walk.zip_start}) {
    uint64_t offset = static_cast<uint64_t>(cd_start - base);
    if (field_matches(le(end.fields + 12, 4), k_max32, z64, le(walk.zip64 + 44, 8), offset) &&
        (!z64 || le(walk.locator + 4, 8) == static_cast<uint64_t>(walk.zip64_at - base))) {
      return true;
    }
  }
  return false;
}

}  // namespace

int find_zip_end(dos::File* zip, ZipEnd* end) {
  Walk walk;
  int rc = zip_data_start(zip, &walk.zip_start);
  if (rc != 0) {
    return rc;
  }
  off_t at = walk.zip_start;
  for (;;) {
    unsigned char sig_bytes[4];
    if (!read_at(zip, at, sig_bytes, 4)) {
      return 4;
    }
    uint64_t sig = le(sig_bytes, 4);
    off_t next = 0;
    if (sig == k_end_record) {
      end->fields_at = at + 4;
      if (zip->read(end->fields, sizeof end->fields) != sizeof end->fields) {
        return 4;
      }
      return end_matches_directory(walk, *end) ? 0 : 5;
    }
    if (walk.zip64_at >= 0 && sig != k_zip64_locator) {
      return 5;
    }
    if (sig == k_local_header) {
      rc = step_local(zip, at, &walk, &next);
    } else if (sig == k_central_header) {
      rc = step_central(zip, at, &walk, &next);
    } else if (sig == k_zip64_end_record) {
      rc = step_zip64_end(zip, at, &walk, &next);
    } else if (sig == k_zip64_locator && walk.zip64_at >= 0 && walk.locator_at < 0) {
      walk.locator_at = at;
      rc = zip->read(walk.locator, sizeof walk.locator) == sizeof walk.locator ? 0 : 4;
      next = at + 20;
    } else {
      return 5;
    }
    if (rc != 0) {
      return rc;
    }
    at = next;
  }
}
