// libarchive over an open upload, from where its archive begins, for the
// formats read in process (ZIP, 7z, RAR, LHA, and tar, which the DOS
// tools' stand-ins used to take too). Names come as the archive holds
// their bytes: a CP437 name made on DOS stays CP437.
#pragma once

#include <archive.h>
#include <archive_entry.h>

#include <cstdint>
#include <string>

namespace adapter {

/// An archive opened for reading; null with `error` set when it cannot be.
struct ArchiveReader {
  ArchiveReader() = default;
  ArchiveReader(const ArchiveReader&) = delete;
  ArchiveReader& operator=(const ArchiveReader&) = delete;
  ~ArchiveReader();

  archive* a = nullptr;
  int fd = -1;
  uint64_t start = 0;
  /// Where the archive's bytes end for libarchive: the file's size, or the
  /// end of a ZIP's end record, whose comment length then reads as 0 (at
  /// `comment_length_at`, when not 0).
  uint64_t end = 0;
  uint64_t comment_length_at = 0;
  uint64_t pos = 0;  // relative to start
  char buffer[65536];
};

/// The one format an adapter reads an upload as: with every reader on, a
/// ZIP that also reads as a tar (a tar in its first entry's extra field)
/// was unpacked as the tar, and the ZIP's own members escaped the scan.
enum class ArchiveFormat { zip, lha, rar };

/// Opens the archive in `fd` that begins at `start`, of `format`; false
/// with the library's message.
bool open_archive(int fd, uint64_t start, ArchiveFormat format, ArchiveReader* reader, std::string* error);

/// The entry's name, link target and hard link as the archive holds them.
std::string entry_name(const ArchiveReader& reader, archive_entry* e);
std::string entry_symlink(const ArchiveReader& reader, archive_entry* e);
std::string entry_hardlink(const ArchiveReader& reader, archive_entry* e);

/// libarchive's last message, or a word when it has none.
std::string archive_message(archive* a);

}  // namespace adapter
