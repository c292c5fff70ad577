#include <cstring>

#include "kestrivo/gif_format.h"
#include "kestrivo/image_tests.h"
#include "kestrivo/input_file.h"

namespace kestrivo {
namespace {

// Skips an image: descriptor, local colour table, LZW code size, data.
int skip_image(ByteReader& in) {
  uint8_t descriptor[k_gif_image_descriptor_size] = {};
  in.read(descriptor, sizeof descriptor);
  uint8_t packed = descriptor[k_gif_image_descriptor_size - 1];
  if (packed & k_gif_colour_table_flag) {
    in.skip(gif_colour_table_size(packed));
  }
  in.get_byte();
  return skip_sub_blocks(in);
}

// One introducer byte at a time; bytes that start no block are passed over.
int walk_blocks(ByteReader& in) {
  for (;;) {
    int c = in.get_byte();
    if (c < 0 || c == k_gif_trailer) {
      return 0;
    }
    if (c == k_gif_extension) {
      in.get_byte();
      if (skip_sub_blocks(in) != 0) {
        return 1;
      }
    } else if (c == k_gif_image) {
      if (skip_image(in) != 0) {
        return 1;
      }
    }
  }
}

}  // namespace

int test_gif(const std::string& path, ImageInfo* info) {
  int fd = open_regular_file(path);
  if (fd < 0) {
    return 2;
  }
  ByteReader in(fd);
  if (in.get_byte() != 'G') {
    return 1;
  }
  // The rest of the header is not checked; a file that ends inside it
  // reports what its bytes give, the missing ones as 0.
  uint8_t header[k_gif_header_size] = {'G'};
  in.read(header + 1, k_gif_header_size - 1);
  uint8_t packed = header[10];
  info->width = static_cast<int16_t>(get_le16(header + 6));
  info->height = static_cast<int16_t>(get_le16(header + 8));
  info->colours = static_cast<int16_t>(2 << (packed & 7));
  if (packed & k_gif_colour_table_flag) {
    in.skip(gif_colour_table_size(packed));
  }
  int result = walk_blocks(in);
  // A read error leaves the image unchecked: not a good image.
  return in.failed ? 1 : result;
}

}  // namespace kestrivo
