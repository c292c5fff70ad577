#include "tavrod/lists/zip_comment.h"

#include <memory>

#include "tavrod/dos/file.h"
#include "tavrod/dos/file_ops.h"
#include "tavrod/lists/file_moves.h"
#include "tavrod/lists/zip_end_record.h"

namespace {

const size_t k_max_comment = 65535;

}  // namespace

int zip_comment_text(const std::string& path, std::string* comment) {
  std::unique_ptr<dos::File> file = dos::open_file(path, "rtL", dos::k_share_deny_none);
  if (!file) {
    return 2;
  }
  comment->clear();
  char buf[4096];
  size_t n;
  while ((n = file->read(buf, sizeof buf)) > 0) {
    for (size_t i = 0; i < n; ++i) {
      if (buf[i] == '\n') {
        comment->push_back('\r');
      }
      comment->push_back(buf[i]);
    }
    if (comment->size() > k_max_comment) {
      return 6;
    }
  }
  return 0;
}

namespace {

/// Rewrites the end record's length field and everything behind it.
bool write_comment(dos::File* zip, ZipEnd* end, const std::string& comment) {
  end->fields[k_zip_comment_length_at] = static_cast<unsigned char>(comment.size() & 0xFF);
  end->fields[k_zip_comment_length_at + 1] = static_cast<unsigned char>(comment.size() >> 8);
  return zip->seek(end->fields_at) && zip->write(end->fields, sizeof end->fields) &&
         zip->write(comment.data(), comment.size()) && zip->truncate_here() && zip->flush();
}

/// What stands from `from` to the end: the bytes that an edit that fails
/// half way (a full disk, a file size limit) puts back.
bool read_tail(dos::File* zip, off_t from, std::string* tail) {
  off_t size = zip->size();
  if (size < from) {
    return false;
  }
  tail->resize(static_cast<size_t>(size - from));
  return zip->read_at(from, &(*tail)[0], tail->size()) == tail->size();
}

/// Through a descriptor of its own: the one whose write failed keeps the
/// bytes it could not write.
bool put_back(const std::string& zip_path, off_t from, const std::string& tail) {
  std::unique_ptr<dos::File> zip = dos::open_file(zip_path, "r+b", dos::k_share_deny_none);
  return zip && zip->seek(from) && zip->truncate_here() && zip->write(tail.data(), tail.size()) &&
         zip->close();
}

}  // namespace

int edit_zip_comment(const std::string& zip_path, const std::string& comment_file) {
  // Edited in place: a file that other names share (a backup's hard link)
  // gets a copy of its own first, so that only the upload changes.
  if (dos::identity_of(zip_path).links > 1 && give_own_copy(zip_path) != 0) {
    return 1;
  }
  dos::FileTime stamp;
  if (!dos::open_file(zip_path, "rb", dos::k_share_deny_none) ||
      dos::get_file_time(zip_path, &stamp) != 0) {
    return 1;
  }
  std::unique_ptr<dos::File> zip = dos::open_file(zip_path, "r+b", dos::k_share_deny_none);
  if (!zip) {
    return 1;
  }
  ZipEnd end;
  int rc = find_zip_end(zip.get(), &end);
  if (rc != 0) {
    return rc;
  }
  std::string comment;
  if (!comment_file.empty()) {
    rc = zip_comment_text(comment_file, &comment);
    if (rc != 0) {
      return rc;
    }
  }
  std::string tail;
  if (!read_tail(zip.get(), end.fields_at, &tail)) {
    return 4;
  }
  if (!write_comment(zip.get(), &end, comment)) {
    // The archive must not be left with half a comment: its old end goes
    // back, which fits where it stood before, and so does its date.
    zip.reset();
    bool back = put_back(zip_path, end.fields_at, tail);
    return back && dos::set_file_time(zip_path, stamp) == 0 ? 7 : 8;
  }
  if (!zip->close()) {
    return 8;
  }
  zip.reset();
  if (dos::set_file_time(zip_path, stamp) != 0) {
    return 1;
  }
  return 0;
}
