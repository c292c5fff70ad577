#include <cstdio>
#include <cstring>

#include "kestrivo/gif_copy.h"
#include "kestrivo/gif_format.h"

namespace kestrivo {

int read_gif_header(const std::string& path, uint8_t* io_buffer, GifInput* gif) {
  int fd = open_regular_file(path, &gif->st);
  if (fd < 0) {
    std::printf("Error: Cannot open %s\n", path.c_str());
    return 1;
  }
  gif->in = std::make_unique<ByteReader>(fd);
  ByteReader& in = *gif->in;
  if (in.read(io_buffer, k_gif_header_size) < k_gif_header_size) {
    std::printf("Error: Read Error\n");
    return 1;
  }
  if (memcmp(io_buffer, "GIF", 3) != 0) {
    std::printf("Error: %s is not a GIF file.\n", path.c_str());
    return 1;
  }
  gif->header_size = k_gif_header_size;
  uint8_t packed = io_buffer[10];
  if (packed & k_gif_colour_table_flag) {
    size_t table = gif_colour_table_size(packed);
    if (in.read(io_buffer + k_gif_header_size, table) < table) {
      std::printf("Error: Read Error\n");
      return 1;
    }
    gif->header_size += table;
  }
  return 0;
}

}  // namespace kestrivo
