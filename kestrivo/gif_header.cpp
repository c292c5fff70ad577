/*
 * Validates the start of a GIF in two growing requests, because the colour table's size is known
 * only from the fixed 13 bytes. Nothing is consumed, so the caller can still patch the version in
 * the buffer.
 */
#include <cstdio>
#include <cstring>

#include "kestrivo/gif_copy.h"
#include "kestrivo/gif_format.h"
#include "kestrivo/input_file.h"

namespace kestrivo {

size_t read_gif_header(const std::string& path, GifStream* gif) {
  // A link is not followed: an edit would change the file it leads to.
  gif->fd = open_regular_file(path, &gif->st, false);
  if (gif->fd < 0) {
    std::printf("Error: Cannot open %s\n", path.c_str());
    return 0;
  }
  if (!gif_stream_need(*gif, k_gif_header_size, nullptr)) {
    std::printf("Error: Read Error\n");
    return 0;
  }
  const uint8_t* header = gif->data();
  if (memcmp(header, "GIF", 3) != 0) {
    std::printf("Error: %s is not a GIF file.\n", path.c_str());
    return 0;
  }
  size_t size = k_gif_header_size;
  uint8_t packed = header[10];
  if (packed & k_gif_colour_table_flag) {
    // A packed byte of 0xF2 has low bits 2, giving 3 << 3 = 24 table bytes and a size of 37.
    size += gif_colour_table_size(packed);
    if (!gif_stream_need(*gif, size, nullptr)) {
      std::printf("Error: Read Error\n");
      return 0;
    }
  }
  return size;
}

}  // namespace kestrivo
