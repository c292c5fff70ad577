/*
 * Concatenates GIF blocks as byte strings, with the low byte first in two-byte fields. Descriptors
 * append a colour table when bit 7 of the packed byte is set, and payloads pass through
 * sub_blocks. small_gif joins such blocks and derives their offsets from the layouts the other
 * functions write.
 */
#include "kestrivo/testing/gif_builder.h"

namespace kestrivo_testing {
namespace {

std::string le16(uint16_t v) {
  return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}

std::string colour_table_if_flagged(uint8_t packed) {
  if (!(packed & 0x80)) {
    return "";
  }
  // Three bytes for each of 2^(n+1) colours, n being the low three bits: 0x81 gives 3 << 2 = 12
  // bytes, four colours.
  return pattern(size_t{3} << ((packed & 7) + 1), 7);
}

}  // namespace

std::string gif_header(const char* version, uint16_t width, uint16_t height, uint8_t packed) {
  std::string s = std::string("GIF") + version + le16(width) + le16(height);
  s += static_cast<char>(packed);
  s += '\0';  // background colour
  s += '\0';  // aspect ratio
  return s + colour_table_if_flagged(packed);
}

std::string pattern(size_t bytes, uint8_t seed) {
  std::string s(bytes, '\0');
  for (size_t i = 0; i < bytes; ++i) {
    s[i] = static_cast<char>((i * 7 + seed) & 0xFF);
  }
  return s;
}

std::string sub_blocks(const std::string& data, size_t block) {
  std::string s;
  // block must lie between 1 and 255: zero would never advance, and each length must fit one byte.
  // Empty data yields the terminator alone.
  for (size_t i = 0; i < data.size(); i += block) {
    std::string part = data.substr(i, block);
    s += static_cast<char>(part.size());
    s += part;
  }
  return s + '\0';
}

std::string extension(uint8_t label, const std::string& data) {
  return std::string{'\x21', static_cast<char>(label)} + sub_blocks(data);
}

std::string comment(const std::string& text) { return extension(0xFE, text); }

// The explicit length keeps the zero bytes, at which a plain literal would end.
std::string graphic_control() { return extension(0xF9, std::string("\x04\x00\x0a\x00", 4)); }

std::string image(uint16_t width, uint16_t height, uint8_t packed, const std::string& data) {
  std::string s = "\x2C" + le16(0) + le16(0) + le16(width) + le16(height);
  s += static_cast<char>(packed);
  s += colour_table_if_flagged(packed);
  s += '\x08';
  return s + sub_blocks(data);
}

SmallGif small_gif() {
  SmallGif g;
  g.bytes = gif_header("89a", 16, 8, 0x81);
  g.header_end = g.bytes.size();
  const std::string blocks[] = {graphic_control(), comment("hello there"),
                                image(16, 8, 0x80, pattern(300)), "\x3B"};
  for (const std::string& block : blocks) {
    size_t start = g.bytes.size();
    g.bytes += block;
    // An image's chain follows 1 + 8 + 1 descriptor bytes, the table and the code size: with 0x80
    // the table has 6 bytes, so 11 + 6 = 17.
    size_t chain = block[0] == '\x21'   ? 2
                   : block[0] == '\x2C' ? 11 + colour_table_if_flagged(block[9]).size()
                                        : block.size();
    g.blocks.push_back({start, g.bytes.size(), start + chain, block[0] == '\x21' && block[1] == '\xFE'});
  }
  return g;
}

}  // namespace kestrivo_testing
