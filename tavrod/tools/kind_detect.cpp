#include "tavrod/tools/kind_detect.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "tavrod/config/archive_type.h"
#include "tavrod/dos/file.h"

namespace {

const size_t k_head_size = 128;
const off_t k_tail_size = 1536;
// A byte 0x1A here marks a self-extracting ARC, whatever follows the image.
const off_t k_sfx_arc_mark = 7716;

/// Reads `n` bytes at `offset` into `out`; bytes that the file does not
/// have (before its start or beyond its end of `size` bytes) count as 0.
void read_at(const dos::File& file, off_t size, off_t offset, unsigned char* out, size_t n) {
  std::memset(out, 0, n);
  if (offset >= 0 && offset < size) {
    file.read_at(offset, out, std::min(n, static_cast<size_t>(size - offset)));
  }
}

/// The last bytes of the file; a small file's are in `head` already.
std::vector<unsigned char> read_tail(const dos::File& file, off_t size, const unsigned char* head) {
  off_t start = size > k_tail_size ? size - k_tail_size : 0;
  std::vector<unsigned char> tail(static_cast<size_t>(size > 0 ? size - start : 0));
  if (tail.empty()) {
    return tail;
  }
  if (size <= static_cast<off_t>(k_head_size)) {
    std::memcpy(tail.data(), head, tail.size());
  } else {
    tail.resize(file.read_at(start, tail.data(), tail.size()));
  }
  return tail;
}

/// The end of a DOS executable's image from its header: pages of 512
/// bytes, the last one holding `last` bytes (0 meaning a full page).
long image_end(const unsigned char* head) {
  long last = head[2] | (head[3] << 8);
  long pages = head[4] | (head[5] << 8);
  return (pages - 1) * 512 + (last == 0 ? 512 : last);
}

bool bytes_are(const unsigned char* at, const char* text, size_t n) {
  return std::memcmp(at, text, n) == 0;
}

/// The 27-byte trailer that ends a DWC archive: trailer length 27, entry
/// size 34, and "DWC" 24 bytes further on.
bool has_dwc_trailer(const std::vector<unsigned char>& t) {
  for (size_t p = 24; p + 3 <= t.size(); ++p) {
    if (bytes_are(&t[p], "DWC", 3) && t[p - 24] == 0x1B && t[p - 23] == 0x00 && t[p - 22] == 0x22) {
      return true;
    }
  }
  return false;
}

int arc_family(unsigned char second) {
  if (second == 0x14) {
    return k_kind_arc_plus;
  }
  if (second >= 0x48) {
    return k_kind_hyp;
  }
  if (second >= 0x0A) {
    return k_kind_pak;
  }
  return k_kind_arc;
}

// The order decides: the first test that holds gives the kind.
int match_signature(const unsigned char* h, const std::vector<unsigned char>& tail) {
  if (bytes_are(h, "HLSQZ", 5)) {
    return k_kind_sqz;
  }
  if (bytes_are(h, "UC2\x1A", 4)) {
    return k_kind_uc2;
  }
  if (bytes_are(h, "PK\x03\x04", 4)) {
    return k_kind_zip;
  }
  if (bytes_are(h, "HPAK", 4)) {
    return k_kind_hpk;
  }
  if (bytes_are(h, "\x91\x33HF", 4)) {
    return k_kind_hap;
  }
  if (bytes_are(h, "Rar!\x1A\x07\x00", 7)) {
    return k_kind_rar;
  }
  if (bytes_are(h + 20, "\xDC\xA7\xC4\xFD", 4)) {
    return k_kind_zoo;
  }
  if (h[2] == '-' && h[3] == 'l' && h[6] == '-') {
    return k_kind_lha;
  }
  if (bytes_are(h, "HA", 2)) {
    return k_kind_ha;
  }
  if (h[0] == 0x60 && h[1] == 0xEA) {
    return k_kind_arj;
  }
  if (h[0] == 0x76 && h[1] == 0xFF) {
    return k_kind_cod;
  }
  if (has_dwc_trailer(tail)) {
    return k_kind_dwc;
  }
  if (bytes_are(h, "GIF8", 4) && (h[4] == '7' || h[4] == '9') && h[5] == 'a') {
    return k_kind_gif;
  }
  if (h[0] == 0x1A) {
    return arc_family(h[1]);
  }
  if (bytes_are(h + 6, "JFIF", 4) || (h[0] == 0xFF && h[1] == 0xD8)) {
    return k_kind_jpg;
  }
  if (h[0] == 0x0A) {
    return k_kind_pcx;
  }
  return k_kind_unknown;
}

}  // namespace

int detect_kind(const std::string& path, int* err, std::string* identity) {
  std::unique_ptr<dos::File> file = dos::open_file(path, "rb", dos::k_share_deny_write, err);
  if (!file) {
    return -1;
  }
  if (identity != nullptr) {
    *identity = file->identity_when_opened();
  }
  // The size the open saw (the shared lock keeps writers out), then each
  // part read where it lies.
  off_t size = file->size_when_opened();
  unsigned char head[k_head_size];
  read_at(*file, size, 0, head, sizeof head);
  std::vector<unsigned char> tail = read_tail(*file, size, head);
  int sfx = 0;
  if (head[0] == 'M' && head[1] == 'Z') {
    long end = image_end(head);
    read_at(*file, size, end, head, sizeof head);
    unsigned char mark = 0;
    read_at(*file, size, k_sfx_arc_mark, &mark, 1);
    if (mark == 0x1A) {
      return k_kind_arc + SfxBit;
    }
    sfx = SfxBit;
  }
  file.reset();
  int kind = match_signature(head, tail) + sfx;
  return kind == SfxBit ? k_kind_unknown : kind;
}

const char* unopened_upload(int err) {
  switch (err) {
    case ENOENT:
    case ELOOP:
    case EISDIR:
    case EINVAL:
      return "";
    case EWOULDBLOCK:
      return "in use";
    default:
      return "unreadable";
  }
}
