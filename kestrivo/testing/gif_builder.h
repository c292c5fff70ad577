// GIF byte streams built by hand for the tests, piece by piece.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kestrivo_testing {

/// Header and logical screen descriptor; with the colour table flag in
/// `packed`, a global colour table of the announced size follows.
std::string gif_header(const char* version, uint16_t width, uint16_t height, uint8_t packed);
/// `bytes` bytes of a recognisable pattern.
std::string pattern(size_t bytes, uint8_t seed = 0);
/// A data sub-block chain of `data`, cut every `block` bytes, terminated.
std::string sub_blocks(const std::string& data, size_t block = 255);
/// 0x21, the label, the data as sub-blocks.
std::string extension(uint8_t label, const std::string& data);
std::string comment(const std::string& text);
/// A Graphic Control Extension.
std::string graphic_control();
/// 0x2C, a descriptor (with a local colour table when `packed` flags one),
/// LZW code size 8, and `data` as sub-blocks.
std::string image(uint16_t width, uint16_t height, uint8_t packed, const std::string& data);

/// A small complete GIF (global colour table, graphic control, a comment,
/// an image with a local colour table, trailer) and where its blocks lie.
struct SmallGif {
  struct Block {
    size_t start;
    size_t end;
    size_t chain_start;  // where its data sub-blocks begin (end for the trailer)
    bool is_comment;
  };
  std::string bytes;
  size_t header_end = 0;
  std::vector<Block> blocks;
};
SmallGif small_gif();

}  // namespace kestrivo_testing
