// Kind detection on any file, and on the same bytes behind a DOS stub: the
// stub adds the self-extracting bit to what the bytes are, and nothing else
// (apart from the mark of a self-extracting ARC at offset 7716).
#include <string>

#include "fuzz/fuzz_support.h"
#include "tavrod/config/archive_type.h"
#include "tavrod/tools/kind_detect.h"

namespace {

const size_t k_stub_size = 512;
const size_t k_sfx_arc_mark = 7716;

bool is_valid_result(int kind) {
  return (kind >= 0 && kind < k_kind_count) || (kind > SfxBit && kind < SfxBit + k_kind_count);
}

// An MZ header whose image ends at 512 (no bytes in the last page, one page).
std::string stub() {
  std::string s(k_stub_size, '\0');
  s[0] = 'M';
  s[1] = 'Z';
  s[4] = 1;
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string plain = fuzz_support::scratch("UPLOAD.BIN");
  static const std::string wrapped = fuzz_support::scratch("SETUP.EXE");
  std::string bytes(reinterpret_cast<const char*>(data), size);
  fuzz_support::write_file(plain, bytes);
  int kind = detect_kind(plain);
  FUZZ_CHECK(is_valid_result(kind));
  bool mz = size >= 2 && bytes[0] == 'M' && bytes[1] == 'Z';
  FUZZ_CHECK(mz || kind < SfxBit);
  if (mz) {
    return 0;
  }
  fuzz_support::write_file(wrapped, stub() + bytes);
  int sfx = detect_kind(wrapped);
  size_t mark = k_sfx_arc_mark - k_stub_size;
  if (size > mark && bytes[mark] == '\x1A') {
    FUZZ_CHECK(sfx == k_kind_arc + SfxBit);
  } else {
    FUZZ_CHECK(sfx == (kind == k_kind_unknown ? k_kind_unknown : kind + SfxBit));
  }
  return 0;
}
