// What an archive says it holds, read by hand from its headers (ZIP's
// central directory, ARJ's file headers, ARC's 0x1A headers) so that a
// repack can be checked without starting a program. The readers take
// nothing on trust: every field is checked against the archive's size, a
// header that does not add up fails the whole listing, and so does an entry
// that no unpacker could give back as it was listed (a name that is empty,
// holds a NUL or climbs out of the work directory; an encrypted entry; a
// file split over volumes).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tavrod/tools/archive_bytes.h"

/// A file as the archive lists it: the name's bytes as stored, "/" between
/// directories; the size it unpacks to; the CRC the format keeps of it.
struct ListedFile {
  std::string name;
  uint64_t size = 0;
  uint32_t crc = 0;
};

/// Which CRC the listing's files carry.
enum class ListedCrc { crc32, arc_crc16 };

/// The files of an archive in the order it lists them. Directories and
/// symbolic links are left out: they are not files a repack must keep.
struct ArchiveListing {
  ListedCrc crc = ListedCrc::crc32;
  std::vector<ListedFile> files;
};

/// Each reader fills `listing`, or returns false with the reason in `err`.
bool list_zip(ArchiveBytes* bytes, ArchiveListing* listing, std::string* err);
bool list_arj(ArchiveBytes* bytes, ArchiveListing* listing, std::string* err);
bool list_arc(ArchiveBytes* bytes, ArchiveListing* listing, std::string* err);

/// The reader of `kind` (ZIP, ARJ, ARC or ARC+); false for another kind.
bool list_archive(int kind, ArchiveBytes* bytes, ArchiveListing* listing, std::string* err);

/// True when `mode`, a Unix file mode as ZIP and ARJ store it for files
/// packed on Unix, is that of a symbolic link.
bool is_unix_link_mode(uint32_t mode);

/// A stored name that an unpacker can give back inside the work directory:
/// not empty, no NUL, not absolute, no ".." component ("/" and "\" both
/// separate, as DOS unpackers read them).
bool is_safe_stored_name(const std::string& name);
