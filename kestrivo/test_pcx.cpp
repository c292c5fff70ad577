#include <unistd.h>

#include <cstdint>

#include "kestrivo/image_tests.h"
#include "kestrivo/input_file.h"

namespace kestrivo {
namespace {

const size_t k_pcx_header_size = 128;

// 16-bit arithmetic, as the header's fields are: keep the low 16 bits.
int16_t low16(long v) { return static_cast<int16_t>(static_cast<uint16_t>(v & 0xFFFF)); }

// 2^bpp with one plane, 16^bpp with several; 0 bits per pixel give 2.
int16_t pcx_colours(unsigned bits_per_pixel, unsigned planes) {
  if (bits_per_pixel == 0) {
    return 2;
  }
  unsigned shift = bits_per_pixel * (planes == 1 ? 1 : 4);
  return shift >= 16 ? 0 : low16(1L << shift);
}

}  // namespace

int test_pcx(const std::string& path, ImageInfo* info) {
  int fd = open_regular_file(path);
  if (fd < 0) {
    return 2;
  }
  // A short file passes too: the bytes that are missing count as 0.
  uint8_t h[k_pcx_header_size] = {};
  read_full(fd, h, sizeof h);
  close(fd);
  long x_min = static_cast<int16_t>(get_le16(h + 4));
  long y_min = static_cast<int16_t>(get_le16(h + 6));
  long x_max = static_cast<int16_t>(get_le16(h + 8));
  long y_max = static_cast<int16_t>(get_le16(h + 10));
  info->width = low16(x_max - x_min + 1);
  info->height = low16(y_max - y_min + 1);
  info->colours = pcx_colours(h[3], h[65]);
  return 0;
}

}  // namespace kestrivo
