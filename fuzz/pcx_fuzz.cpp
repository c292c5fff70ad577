// kestrivo's PCX test on any file: every file passes, and width, height and
// colours follow from the header (the bytes a short file lacks count as 0)
// in 16-bit arithmetic.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "kestrivo/image_tests.h"

namespace {

int16_t field(const std::string& h, size_t at) {
  return static_cast<int16_t>(static_cast<unsigned char>(h[at]) |
                              static_cast<unsigned char>(h[at + 1]) << 8);
}

int16_t colours(unsigned bits, unsigned planes) {
  // 2^bits with one plane, 16^bits with more; what passes 16 bits is 0.
  uint32_t base = planes == 1 ? 2 : 16;
  uint32_t value = 1;
  for (unsigned i = 0; i < bits && value != 0; ++i) {
    value = (value * base) & 0xFFFF;
  }
  return bits == 0 ? 2 : static_cast<int16_t>(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = fuzz_support::scratch("IMAGE.PCX");
  std::string bytes(reinterpret_cast<const char*>(data), size);
  fuzz_support::write_file(path, bytes);
  kestrivo::ImageInfo info;
  FUZZ_CHECK(kestrivo::test_pcx(path, &info) == 0);
  std::string h = bytes.substr(0, 128);
  h.resize(128, '\0');
  FUZZ_CHECK(info.width == static_cast<int16_t>(field(h, 8) - field(h, 4) + 1));
  FUZZ_CHECK(info.height == static_cast<int16_t>(field(h, 10) - field(h, 6) + 1));
  FUZZ_CHECK(info.colours == colours(static_cast<unsigned char>(h[3]),
                                     static_cast<unsigned char>(h[65])));
  return 0;
}
