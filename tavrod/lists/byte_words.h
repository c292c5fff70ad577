// Eight bytes of a text at a time, for the scans that look at every byte
// of a list of a million entries.
#pragma once

#include <cstdint>
#include <cstring>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "a word's first byte is its lowest");

const uint64_t k_byte_ones = 0x0101010101010101ULL;
const uint64_t k_byte_highs = 0x8080808080808080ULL;

inline uint64_t load_word(const char* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

/// The high bit of each byte below 0x21 (the blanks among them); exact up
/// to the first such byte, which is all a search wants.
inline uint64_t bytes_below_0x21(uint64_t v) {
  return (v - k_byte_ones * 0x21) & ~v & k_byte_highs;
}

/// The high bit of each byte from 'a' to 'z', exact in every byte.
inline uint64_t lower_case_bytes(uint64_t v) {
  uint64_t low7 = v & ~k_byte_highs;
  uint64_t from_a = low7 + k_byte_ones * (0x80 - 'a');
  uint64_t past_z = low7 + k_byte_ones * (0x80 - 'z' - 1);
  return from_a & ~past_z & ~v & k_byte_highs;
}

/// Every byte from 'a' to 'z' in upper case.
inline uint64_t upper_case_word(uint64_t v) { return v - (lower_case_bytes(v) >> 2); }

