// ZIP: the end record at the very end of the archive, the Zip64 end record
// and its locator when there are any, and the central directory they point
// to. Each central header's local header is looked at too: it must stand
// before the central directory with the same name, its data must end
// before the central directory, and, where the sizes are not left to a
// data descriptor, it must give the same CRC.

#include <algorithm>

#include "tavrod/tools/archive_listing.h"

namespace {

const char* const k_end_sig = "PK\x05\x06";
const char* const k_zip64_end_sig = "PK\x06\x06";
const char* const k_locator_sig = "PK\x06\x07";
const char* const k_central_sig = "PK\x01\x02";
const char* const k_local_sig = "PK\x03\x04";
const size_t k_end_size = 22;
const size_t k_locator_size = 20;
const size_t k_zip64_end_size = 56;
const size_t k_central_size = 46;
const size_t k_local_size = 30;
const uint64_t k_max16 = 0xFFFF;
const uint64_t k_max32 = 0xFFFFFFFF;
const uint16_t k_zip64_extra = 0x0001;
const unsigned k_flag_encrypted = 0x0001;
const unsigned k_flag_data_descriptor = 0x0008;
const unsigned k_host_unix = 3;

bool has_sig(const std::string& s, size_t at, const char* sig) { return s.compare(at, 4, sig) == 0; }

/// Where the central directory lies, from the end records.
struct Directory {
  uint64_t start = 0;
  uint64_t end = 0;  // the Zip64 end record, or the end record
  uint64_t count = 0;
};

bool fail(std::string* err, const std::string& why) {
  *err = why;
  return false;
}

/// The end record whose comment ends the archive.
bool find_end_record(ArchiveBytes* bytes, uint64_t* at, std::string* record, std::string* err) {
  uint64_t size = bytes->size();
  if (size < k_end_size) {
    return fail(err, "too short for a ZIP archive");
  }
  size_t window = static_cast<size_t>(std::min<uint64_t>(size, k_end_size + k_max16));
  std::string tail;
  if (!bytes->read(size - window, window, &tail)) {
    return fail(err, "cannot be read");
  }
  for (size_t i = window - k_end_size + 1; i-- > 0;) {
    if (has_sig(tail, i, k_end_sig) && i + k_end_size + le_field(tail, i + 20, 2) == window) {
      *at = size - window + i;
      *record = tail.substr(i, k_end_size);
      return true;
    }
  }
  return fail(err, "no end of central directory at its end (truncated?)");
}

/// The fields of an end record, plain or Zip64, that place the directory.
struct EndFields {
  uint64_t disk, directory_disk, entries_here, entries, directory_size, directory_start;
};

/// The directory of one volume, which ends where its end record starts.
bool place_directory(const EndFields& f, uint64_t end, Directory* dir, std::string* err) {
  if (f.disk != 0 || f.directory_disk != 0 || f.entries_here != f.entries) {
    return fail(err, "spans several volumes");
  }
  if (f.directory_start > end || end - f.directory_start != f.directory_size) {
    return fail(err, "a central directory that does not end where the end record stands");
  }
  *dir = {f.directory_start, end, f.entries};
  return true;
}

bool read_zip64_end(ArchiveBytes* bytes, uint64_t end_at, Directory* dir, std::string* err) {
  std::string locator, record;
  uint64_t locator_at = end_at - k_locator_size;
  if (!bytes->read(locator_at, k_locator_size, &locator)) {
    return fail(err, "cannot be read");
  }
  uint64_t record_at = le_field(locator, 8, 8);
  if (record_at > locator_at || locator_at - record_at < 12 || le_field(locator, 4, 4) != 0 ||
      le_field(locator, 16, 4) > 1 || !bytes->read(record_at, k_zip64_end_size, &record) ||
      !has_sig(record, 0, k_zip64_end_sig) || le_field(record, 4, 8) < k_zip64_end_size - 12 ||
      le_field(record, 4, 8) != locator_at - record_at - 12) {
    return fail(err, "a Zip64 end record that does not add up");
  }
  EndFields f = {le_field(record, 16, 4), le_field(record, 20, 4), le_field(record, 24, 8),
                 le_field(record, 32, 8), le_field(record, 40, 8), le_field(record, 48, 8)};
  return place_directory(f, record_at, dir, err);
}

bool find_directory(ArchiveBytes* bytes, Directory* dir, std::string* err) {
  uint64_t end_at = 0;
  std::string end;
  if (!find_end_record(bytes, &end_at, &end, err)) {
    return false;
  }
  std::string sig;
  if (end_at >= k_locator_size && bytes->read(end_at - k_locator_size, 4, &sig) &&
      sig == k_locator_sig) {
    return read_zip64_end(bytes, end_at, dir, err);
  }
  EndFields f = {le_field(end, 4, 2), le_field(end, 6, 2), le_field(end, 8, 2),
                 le_field(end, 10, 2), le_field(end, 12, 4), le_field(end, 16, 4)};
  return place_directory(f, end_at, dir, err);
}

/// The 64-bit values of a central header whose 32-bit fields say Zip64, in
/// the order the format gives them; false when the extra field lacks one.
bool take_zip64_values(const std::string& extra, uint64_t* usize, uint64_t* csize,
                       uint64_t* local_at, uint64_t disk) {
  for (size_t at = 0; at + 4 <= extra.size();) {
    size_t len = static_cast<size_t>(le_field(extra, at + 2, 2));
    if (at + 4 + len > extra.size()) {
      return false;
    }
    if (le_field(extra, at, 2) == k_zip64_extra) {
      size_t p = at + 4;
      for (uint64_t* value : {usize, csize, local_at}) {
        if (*value == k_max32) {
          if (p + 8 > at + 4 + len) {
            return false;
          }
          *value = le_field(extra, p, 8);
          p += 8;
        }
      }
      return disk != k_max16 || (p + 4 <= at + 4 + len && le_field(extra, p, 4) == 0);
    }
    at += 4 + len;
  }
  return *usize != k_max32 && *csize != k_max32 && *local_at != k_max32 && disk != k_max16;
}

/// The entry's local header: the same name, its data before the central
/// directory, and the CRC where it stands there.
bool check_local(ArchiveBytes* bytes, const Directory& dir, uint64_t at, const std::string& name,
                 uint64_t csize, unsigned flags, uint64_t crc) {
  std::string local, local_name;
  if (at >= dir.start || !bytes->read(at, k_local_size, &local) || !has_sig(local, 0, k_local_sig)) {
    return false;
  }
  uint64_t name_len = le_field(local, 26, 2);
  uint64_t data_at = at + k_local_size + name_len + le_field(local, 28, 2);
  if (name_len != name.size() || !bytes->read(at + k_local_size, name.size(), &local_name) ||
      local_name != name || data_at > dir.start || csize > dir.start - data_at) {
    return false;
  }
  return (flags & k_flag_data_descriptor) || le_field(local, 14, 4) == crc;
}

bool is_link(const std::string& header) {
  return le_field(header, 5, 1) == k_host_unix &&
         is_unix_link_mode(static_cast<uint32_t>(le_field(header, 38, 4) >> 16));
}

/// One central header at `*at`, which moves behind it.
bool read_central(ArchiveBytes* bytes, const Directory& dir, uint64_t* at,
                  ArchiveListing* listing, std::string* err) {
  std::string header, name, extra;
  if (*at > dir.end || dir.end - *at < k_central_size ||
      !bytes->read(*at, k_central_size, &header) || !has_sig(header, 0, k_central_sig)) {
    return fail(err, "a central directory shorter than its count");
  }
  uint64_t name_len = le_field(header, 28, 2);
  uint64_t extra_len = le_field(header, 30, 2);
  uint64_t length = k_central_size + name_len + extra_len + le_field(header, 32, 2);
  if (dir.end - *at < length || !bytes->read(*at + k_central_size, name_len, &name) ||
      !bytes->read(*at + k_central_size + name_len, extra_len, &extra)) {
    return fail(err, "a central header that runs past its directory");
  }
  *at += length;
  unsigned flags = static_cast<unsigned>(le_field(header, 8, 2));
  uint64_t crc = le_field(header, 16, 4);
  uint64_t csize = le_field(header, 20, 4);
  uint64_t usize = le_field(header, 24, 4);
  uint64_t local_at = le_field(header, 42, 4);
  uint64_t disk = le_field(header, 34, 2);
  if (disk != 0 && disk != k_max16) {
    return fail(err, "spans several volumes");
  }
  if (!take_zip64_values(extra, &usize, &csize, &local_at, disk)) {
    return fail(err, "a Zip64 entry without its values");
  }
  if (!is_safe_stored_name(name)) {
    return fail(err, "a stored name that is empty, holds a NUL or climbs out");
  }
  if (flags & k_flag_encrypted) {
    return fail(err, "an encrypted entry");
  }
  if (!check_local(bytes, dir, local_at, name, csize, flags, crc)) {
    return fail(err, "a local header that does not match its central header");
  }
  if (name.back() != '/' && !is_link(header)) {
    listing->files.push_back({name, usize, static_cast<uint32_t>(crc)});
  }
  return true;
}

}  // namespace

bool list_zip(ArchiveBytes* bytes, ArchiveListing* listing, std::string* err) {
  *listing = ArchiveListing();
  Directory dir;
  if (!find_directory(bytes, &dir, err)) {
    return false;
  }
  uint64_t at = dir.start;
  for (uint64_t i = 0; i < dir.count; ++i) {
    if (!read_central(bytes, dir, &at, listing, err)) {
      return false;
    }
  }
  if (at != dir.end) {
    return fail(err, "a central directory longer than its count");
  }
  return true;
}
