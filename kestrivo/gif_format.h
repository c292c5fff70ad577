// The pieces of the GIF block stream that the test and the comment editor
// both read.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kestrivo {

struct ByteReader;

const int k_gif_extension = 0x21;
const int k_gif_image = 0x2C;
const int k_gif_trailer = 0x3B;
const int k_gif_comment_label = 0xFE;
/// Header (6) and logical screen descriptor (7).
const size_t k_gif_header_size = 13;
const size_t k_gif_image_descriptor_size = 9;
const uint8_t k_gif_colour_table_flag = 0x80;

/// Bytes of the colour table that a packed byte announces (whether or not
/// its flag is set): 3 × 2^(n+1) for its low three bits n.
inline size_t gif_colour_table_size(uint8_t packed) { return size_t{3} << ((packed & 7) + 1); }

/// Reads past one data sub-block chain: 0 when its terminator was read, 1
/// when the data ended first.
int skip_sub_blocks(ByteReader& in);

}  // namespace kestrivo
