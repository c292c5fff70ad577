/*
 * Advances a running CRC through a 256-entry table, built on the first call and kept; passing one
 * result into the next call covers data that comes in pieces.
 */
#include "tavrod/tools/arc_crc.h"

#include <array>

namespace {

std::array<uint16_t, 256> make_table() {
  std::array<uint16_t, 256> table{};
  for (unsigned i = 0; i < 256; ++i) {
    unsigned crc = i;
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
    }
    table[i] = static_cast<uint16_t>(crc);
  }
  return table;
}

}  // namespace

uint16_t arc_crc16(uint16_t crc, const void* data, size_t n) {
  static const std::array<uint16_t, 256> table = make_table();
  const unsigned char* p = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < n; ++i) {
    // From 0, the byte 1 picks entry 1 and leaves 0xC0C1.
    crc = static_cast<uint16_t>((crc >> 8) ^ table[(crc ^ p[i]) & 0xFF]);
  }
  return crc;
}
