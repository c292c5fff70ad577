// The ZIP comment editor on any file. The input is a mode byte (odd:
// replace, even: strip), the comment file as a part with a 16-bit length,
// and the archive. On success the archive is unchanged up to its end record,
// whose length field gives the new comment that ends the file, it is still a
// ZIP whose end record the walk finds, and its date is kept; on failure it
// is byte for byte what it was.
#include <memory>
#include <string>

#include "fuzz/fuzz_support.h"
#include "tavrod/dos/file.h"
#include "tavrod/dos/file_ops.h"
#include "tavrod/lists/zip_comment.h"
#include "tavrod/lists/zip_end_record.h"

namespace {

const size_t k_fields = 18;

// The comment file as text goes into the archive: up to a Ctrl-Z, every
// line end CR LF.
std::string comment_bytes(const std::string& file) {
  std::string text = file.substr(0, file.find('\x1A'));
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      continue;
    }
    if (text[i] == '\n') {
      out += '\r';
    }
    out += text[i];
  }
  return out;
}

unsigned le16(const std::string& s, size_t at) {
  return static_cast<unsigned char>(s[at]) | static_cast<unsigned char>(s[at + 1]) << 8;
}

bool same_time(const dos::FileTime& a, const dos::FileTime& b) {
  return a.mtime.tv_sec == b.mtime.tv_sec && a.mtime.tv_nsec == b.mtime.tv_nsec;
}

void check_edited(const std::string& zip, const std::string& before, const std::string& after,
                  const std::string& comment) {
  FUZZ_CHECK(after.size() >= comment.size() + k_fields + 4);
  size_t fields_at = after.size() - comment.size() - k_fields;
  FUZZ_CHECK(fields_at + k_fields <= before.size());
  FUZZ_CHECK(after.compare(fields_at - 4, 4, "PK\x05\x06") == 0);
  FUZZ_CHECK(before.compare(0, fields_at + 16, after, 0, fields_at + 16) == 0);
  FUZZ_CHECK(le16(after, fields_at + 16) == comment.size());
  FUZZ_CHECK(after.compare(fields_at + k_fields, std::string::npos, comment) == 0);

  std::unique_ptr<dos::File> file = dos::open_file(zip, "rb", dos::k_share_deny_none);
  FUZZ_CHECK(file);
  ZipEnd end;
  FUZZ_CHECK(find_zip_end(file.get(), &end) == 0);
  FUZZ_CHECK(end.fields_at == static_cast<off_t>(fields_at));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string zip = fuzz_support::scratch("UPLOAD.ZIP");
  static const std::string comment_file = fuzz_support::scratch("ZIPCMT.TXT");
  fuzz_support::InputParts parts(data, size);
  bool replace = parts.byte() & 1;
  std::string comment_text = parts.part();
  std::string before = parts.rest();
  fuzz_support::write_file(zip, before);
  fuzz_support::write_file(comment_file, comment_text);
  dos::FileTime stamp;
  FUZZ_CHECK(dos::get_file_time(zip, &stamp) == 0);

  int rc = edit_zip_comment(zip, replace ? comment_file : std::string());
  std::string after = fuzz_support::read_file(zip);
  FUZZ_CHECK(rc == 0 || rc == 4 || rc == 5);
  if (rc != 0) {
    FUZZ_CHECK(after == before);
    return 0;
  }
  check_edited(zip, before, after, replace ? comment_bytes(comment_text) : std::string());
  dos::FileTime now;
  FUZZ_CHECK(dos::get_file_time(zip, &now) == 0 && same_time(stamp, now));
  return 0;
}
