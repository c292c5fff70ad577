// The CRC-16 that ARC keeps of each file's bytes (polynomial 0xA001, bits
// reflected, starting at 0). ZIP and ARJ keep the CRC-32 of zlib.
#pragma once

#include <cstddef>
#include <cstdint>

/// The CRC of `crc`'s bytes followed by `n` more bytes at `data`.
uint16_t arc_crc16(uint16_t crc, const void* data, size_t n);
