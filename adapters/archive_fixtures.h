// Archives written byte by byte for the adapter tests: the hostile ones that
// no real packer writes ("..\x", a link into /etc, lying sizes), and the DOS
// formats that Debian has no free packer for (LZH, ZOO, ARC+, RAR). Every entry is
// stored, not compressed, so the bytes are easy to reason about.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fixtures {

/// Bits as the ZIP methods (and deflate) read them: values least
/// significant bit first; Huffman codes (`code`) most significant bit first.
struct BitWriter {
  std::string out;
  unsigned acc = 0;
  int used = 0;
  void bits(uint32_t value, int width);
  void code(uint32_t value, int length);
  /// `n` zero bits, the whole bytes among them appended at once.
  void zero_bits(uint64_t n);
  std::string finish();
};

/// The CRC-32 of ZIP, ARJ and LHA headers.
uint32_t crc32(const std::string& data);

struct Entry {
  std::string name;
  std::string data;
  bool symlink = false;  // ZIP only: `data` is the link's target
  unsigned method = 0;   // ZIP only: the method number written (the data stays stored)
  /// ZIP, LZH and RAR: the unpacked size written, when not 0 (a header that lies).
  uint32_t declared = 0;
};

/// A ZIP archive made on Unix; more than 65,535 entries get a ZIP64 end record.
std::string zip_archive(const std::vector<Entry>& entries);
/// A ZIP of OK.TXT and a symbolic link `name` to `target`.
std::string zip_link(const std::string& name, const std::string& target);
/// An LZH archive of level-0 headers, method "-lh0-".
std::string lzh_archive(const std::vector<Entry>& entries);
/// An ARC archive; method 2 stores, any other method byte (20 for ARC+) only
/// labels the data.
std::string arc_archive(const std::vector<Entry>& entries, int method = 2);
/// An ARJ archive as ARJ for DOS writes it, method 0 (stored).
std::string arj_archive(const std::vector<Entry>& entries);
/// A ZOO archive of type-1 entries, method 0 (stored).
std::string zoo_archive(const std::vector<Entry>& entries);
/// A RAR archive (the format of RAR 1.5 to 4), stored entries.
std::string rar_archive(const std::vector<Entry>& entries);
/// The same with the archive header's flags `archive_flags` (0x0001: a
/// volume of a set, 0x0100: its first).
std::string rar_volume(const std::vector<Entry>& entries, unsigned archive_flags);
/// The stub of a DOS program, to put in front of an archive (self-extracting).
std::string dos_stub();

/// Overwrites the 4-byte little-endian value at `offset`.
void put_u32(std::string& bytes, size_t offset, uint32_t value);

}  // namespace fixtures
