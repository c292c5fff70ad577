/*
 * Feeds libarchive from an open descriptor through callbacks for reading, skipping and seeking
 * that share one ArchiveReader. `open_archive` fixes the bounds, shortens them when a ZIP comment
 * is found, enables the readers of one format and hands the reader to libarchive as callback data.
 * The reader must therefore outlive the archive handle, and the descriptor must stay open as long
 * as entries are read. `start`, `end` and `comment_length_at` are offsets in the file, while `pos`
 * counts from `start`.
 */
#include "adapters/src/archive_reader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cwchar>

#include "adapters/src/zip_end.h"

namespace adapter {
namespace {

// `seek_to` accepts positions past the end, so the comparison comes first: with start 100, end
// 1000 and pos 950 the plain subtraction would wrap round, and this gives 0.
uint64_t left_of(const ArchiveReader& r) { return r.end > r.start + r.pos ? r.end - r.start - r.pos : 0; }

// pread leaves the descriptor's own offset alone. Returning 0 tells libarchive that the data has
// ended, and a negative count that reading failed.
la_ssize_t read_block(archive*, void* data, const void** out) {
  ArchiveReader* r = static_cast<ArchiveReader*>(data);
  uint64_t from = r->start + r->pos;
  size_t want = static_cast<size_t>(std::min<uint64_t>(sizeof r->buffer, left_of(*r)));
  ssize_t got = want == 0 ? 0 : pread(r->fd, r->buffer, want, static_cast<off_t>(from));
  if (got > 0) {
    r->pos += static_cast<uint64_t>(got);
    // The two length bytes are checked one by one because a block may end between them: with the
    // field at 65535 and start 0, the first full block clears its last byte and the next block its
    // first.
    for (uint64_t at : {r->comment_length_at, r->comment_length_at + 1}) {
      if (r->comment_length_at != 0 && at >= from && at < from + static_cast<uint64_t>(got)) {
        r->buffer[at - from] = 0;
      }
    }
  }
  *out = r->buffer;
  return got;
}

// Reports the distance really moved, which is cut at the end, so libarchive's idea of the position
// stays equal to `pos`.
la_int64_t skip_bytes(archive*, void* data, la_int64_t n) {
  ArchiveReader* r = static_cast<ArchiveReader*>(data);
  uint64_t left = left_of(*r);
  uint64_t step = n < 0 ? 0 : std::min<uint64_t>(static_cast<uint64_t>(n), left);
  r->pos += step;
  return static_cast<la_int64_t>(step);
}

// Offsets count from the archive's beginning, not the file's, and SEEK_END from the shortened end,
// so a search backwards for the end record starts right behind it.
la_int64_t seek_to(archive*, void* data, la_int64_t offset, int whence) {
  ArchiveReader* r = static_cast<ArchiveReader*>(data);
  int64_t base = whence == SEEK_SET ? 0
                 : whence == SEEK_CUR ? static_cast<int64_t>(r->pos)
                                      : static_cast<int64_t>(r->end - r->start);
  int64_t to = base + offset;
  if (to < 0) {
    return ARCHIVE_FATAL;
  }
  r->pos = static_cast<uint64_t>(to);
  return to;
}

// LHA names reach us through wide characters (the reader converts them);
// read as Latin-1, each code point is one byte of the name as stored.
std::string from_wide(const wchar_t* w) {
  std::string out;
  bool bytes = true;
  for (const wchar_t* p = w; *p != 0; ++p) {
    bytes = bytes && *p <= 0xff;
  }
  // One character above 0xff sends the whole name through the locale's encoding; otherwise U+0081
  // simply becomes the byte 0x81.
  for (const wchar_t* p = w; *p != 0; ++p) {
    if (bytes) {
      out += static_cast<char>(*p);
      continue;
    }
    char mb[MB_LEN_MAX];
    mbstate_t state = {};
    size_t n = wcrtomb(mb, *p, &state);
    // A character that the locale cannot encode is dropped, and the rest of the name is kept.
    out.append(mb, n == static_cast<size_t>(-1) ? 0 : n);
  }
  return out;
}

bool is_lha(const ArchiveReader& r) {
  return (archive_format(r.a) & ARCHIVE_FORMAT_BASE_MASK) == ARCHIVE_FORMAT_LHA;
}

// An LHA name prefers the wide form, other formats the stored bytes. Wide text is the fallback
// when there are none, and null for both gives an empty string.
std::string pick(const ArchiveReader& r, const char* mbs, const wchar_t* wide) {
  if (is_lha(r) && wide != nullptr) {
    return from_wide(wide);
  }
  if (mbs != nullptr) {
    return mbs;
  }
  return wide != nullptr ? from_wide(wide) : std::string();
}

// A ZIP's end record may carry a comment of up to 65535 bytes, as unzip
// takes it; libarchive looks for the record in the last 16 KiB only. The
// archive is then read as ending with the record, its comment empty.
void find_zip_end(ArchiveReader* r) {
  ZipEnd found;
  if (find_zip_end(r->fd, r->start, r->end, &found) && found.comment != 0) {
    // In a ZIP end record the comment's length is the two-byte field at offset 20.
    r->comment_length_at = found.at + 20;
    r->end = found.at + k_zip_end_record;
  }
}

}  // namespace

ArchiveReader::~ArchiveReader() {
  if (a != nullptr) {
    archive_read_free(a);
  }
}

bool open_archive(int fd, uint64_t start, ArchiveFormat format, ArchiveReader* r, std::string* error) {
  struct stat st;
  if (fstat(fd, &st) != 0) {
    *error = "cannot read it";
    return false;
  }
  r->fd = fd;
  r->start = start;
  r->end = static_cast<uint64_t>(st.st_size);
  if (r->end > start) {
    find_zip_end(r);
  }
  r->a = archive_read_new();
  // RAR 5 has a reader of its own in libarchive, so RAR needs two calls. The seekable ZIP reader
  // starts from the central directory and depends on `seek_to` and a correct `end`.
  switch (format) {
    case ArchiveFormat::zip:
      archive_read_support_format_zip_seekable(r->a);
      break;
    case ArchiveFormat::lha:
      archive_read_support_format_lha(r->a);
      break;
    case ArchiveFormat::rar:
      archive_read_support_format_rar(r->a);
      archive_read_support_format_rar5(r->a);
      break;
  }
  // Latin-1 maps every byte to a character and back (see from_wide).
  archive_read_set_format_option(r->a, "lha", "hdrcharset", "ISO-8859-1");
  // The callbacks must be in place before the open call, which already reads through them to
  // recognize the format.
  archive_read_set_read_callback(r->a, read_block);
  archive_read_set_skip_callback(r->a, skip_bytes);
  archive_read_set_seek_callback(r->a, seek_to);
  archive_read_set_callback_data(r->a, r);
  if (archive_read_open1(r->a) != ARCHIVE_OK) {
    *error = archive_message(r->a);
    return false;
  }
  return true;
}

std::string entry_name(const ArchiveReader& r, archive_entry* e) {
  return pick(r, archive_entry_pathname(e), archive_entry_pathname_w(e));
}

// An entry that is no symbolic link gives an empty string.
std::string entry_symlink(const ArchiveReader& r, archive_entry* e) {
  return pick(r, archive_entry_symlink(e), archive_entry_symlink_w(e));
}

std::string entry_hardlink(const ArchiveReader& r, archive_entry* e) {
  return pick(r, archive_entry_hardlink(e), archive_entry_hardlink_w(e));
}

std::string archive_message(archive* a) {
  const char* text = archive_error_string(a);
  return text != nullptr ? text : "unreadable";
}

}  // namespace adapter
