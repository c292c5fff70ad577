#include "adapters/src/archive_reader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <climits>
#include <cwchar>

namespace adapter {
namespace {

la_ssize_t read_block(archive*, void* data, const void** out) {
  ArchiveReader* r = static_cast<ArchiveReader*>(data);
  ssize_t got = pread(r->fd, r->buffer, sizeof r->buffer, static_cast<off_t>(r->start + r->pos));
  if (got > 0) {
    r->pos += static_cast<uint64_t>(got);
  }
  *out = r->buffer;
  return got;
}

la_int64_t skip_bytes(archive*, void* data, la_int64_t n) {
  ArchiveReader* r = static_cast<ArchiveReader*>(data);
  uint64_t left = r->size > r->start + r->pos ? r->size - r->start - r->pos : 0;
  uint64_t step = n < 0 ? 0 : std::min<uint64_t>(static_cast<uint64_t>(n), left);
  r->pos += step;
  return static_cast<la_int64_t>(step);
}

la_int64_t seek_to(archive*, void* data, la_int64_t offset, int whence) {
  ArchiveReader* r = static_cast<ArchiveReader*>(data);
  int64_t base = whence == SEEK_SET ? 0
                 : whence == SEEK_CUR ? static_cast<int64_t>(r->pos)
                                      : static_cast<int64_t>(r->size - r->start);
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
  for (const wchar_t* p = w; *p != 0; ++p) {
    if (bytes) {
      out += static_cast<char>(*p);
      continue;
    }
    char mb[MB_LEN_MAX];
    mbstate_t state = {};
    size_t n = wcrtomb(mb, *p, &state);
    out.append(mb, n == static_cast<size_t>(-1) ? 0 : n);
  }
  return out;
}

bool is_lha(const ArchiveReader& r) {
  return (archive_format(r.a) & ARCHIVE_FORMAT_BASE_MASK) == ARCHIVE_FORMAT_LHA;
}

std::string pick(const ArchiveReader& r, const char* mbs, const wchar_t* wide) {
  if (is_lha(r) && wide != nullptr) {
    return from_wide(wide);
  }
  if (mbs != nullptr) {
    return mbs;
  }
  return wide != nullptr ? from_wide(wide) : std::string();
}

}  // namespace

ArchiveReader::~ArchiveReader() {
  if (a != nullptr) {
    archive_read_free(a);
  }
}

bool open_archive(int fd, uint64_t start, ArchiveReader* r, std::string* error) {
  struct stat st;
  if (fstat(fd, &st) != 0) {
    *error = "cannot read it";
    return false;
  }
  r->fd = fd;
  r->start = start;
  r->size = static_cast<uint64_t>(st.st_size);
  r->a = archive_read_new();
  archive_read_support_format_zip_seekable(r->a);
  archive_read_support_format_7zip(r->a);
  archive_read_support_format_rar(r->a);
  archive_read_support_format_rar5(r->a);
  archive_read_support_format_lha(r->a);
  archive_read_support_format_tar(r->a);
  // Latin-1 maps every byte to a character and back (see from_wide).
  archive_read_set_format_option(r->a, "lha", "hdrcharset", "ISO-8859-1");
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
