/*
 * Builds whole archives in memory as strings, one function per format, from the same list of
 * entries. Small helpers append integers low byte first, and the format functions put headers
 * together from them, with CRCs taken over the data as stored. Headers that carry their own size
 * or checksum are built in a separate string first, since those values depend on the finished
 * bytes. Offsets are read from the length of the output so far, so the order of the appends
 * matters.
 */
#include "adapters/archive_fixtures.h"

namespace fixtures {

// Each bit goes into the lowest free place of acc, and a full byte moves to out. From an empty
// writer, bits(5, 3) leaves acc at 5 and used at 3; code(6, 3) then sends 1, 1, 0 and makes acc
// 29.
void BitWriter::bits(uint32_t value, int width) {
  for (int i = 0; i < width; ++i) {
    acc |= ((value >> i) & 1u) << used;
    if (++used == 8) {
      out.push_back(static_cast<char>(acc));
      acc = 0;
      used = 0;
    }
  }
}

void BitWriter::code(uint32_t value, int length) {
  for (int i = length - 1; i >= 0; --i) {
    bits((value >> i) & 1u, 1);
  }
}

void BitWriter::zero_bits(uint64_t n) {
  // Pending bits must fill their byte first, or the whole zero bytes would land ahead of them.
  // With used at 3 and n at 20, five bits complete the byte, one whole byte follows and seven bits
  // stay pending.
  while (used != 0 && n > 0) {
    bits(0, 1);
    --n;
  }
  out.append(static_cast<size_t>(n / 8), '\0');
  bits(0, static_cast<int>(n % 8));
}

std::string BitWriter::finish() {
  // The unused high bits of a last partial byte are zero. Call this once, after the last write.
  if (used != 0) {
    out.push_back(static_cast<char>(acc));
  }
  return out;
}

uint32_t crc32(const std::string& data) {
  // Starting from all ones and inverting at the end makes leading zero bytes count. Empty data
  // gives 0, and "123456789" gives 0xcbf43926.
  uint32_t crc = 0xffffffffu;
  for (unsigned char c : data) {
    crc ^= c;
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 1) ? (crc >> 1) ^ 0xedb88320u : crc >> 1;
    }
  }
  return ~crc;
}

namespace {

constexpr uint16_t k_dos_time = 0;
// The year since 1980 sits above bit 9, the month above bit 5 and the day below: 45, 1 and 1.
constexpr uint16_t k_dos_date = 0x5a21;  // 1 January 2025

void add_u8(std::string& out, unsigned value) { out.push_back(static_cast<char>(value & 0xff)); }

void add_u16(std::string& out, unsigned value) {
  add_u8(out, value);
  add_u8(out, value >> 8);
}

void add_u32(std::string& out, uint32_t value) {
  add_u16(out, value & 0xffff);
  add_u16(out, value >> 16);
}

void add_u64(std::string& out, uint64_t value) {
  add_u32(out, static_cast<uint32_t>(value));
  add_u32(out, static_cast<uint32_t>(value >> 32));
}

// CRC-16 as ARC, LZH and ZOO use it (polynomial 0xA001, reflected).
uint16_t crc16(const std::string& data) {
  // Unlike crc32, this starts at zero and has no final inversion; "123456789" gives 0xbb3d.
  uint16_t crc = 0;
  for (unsigned char c : data) {
    crc ^= c;
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xa001) : static_cast<uint16_t>(crc >> 1);
    }
  }
  return crc;
}

uint32_t size32(const std::string& s) { return static_cast<uint32_t>(s.size()); }

// Zero means no override, so a false size of 0 cannot be asked for. With 100 bytes of data and
// declared at 200, the header says 200 while the packed size stays 100.
uint32_t unpacked_size(const Entry& e) { return e.declared != 0 ? e.declared : size32(e.data); }

void add_zip64_end(std::string& out, uint64_t count, uint64_t cd_size, uint64_t cd_offset) {
  // Taken before anything is appended, because the locator at the end must point back to the start
  // of this record.
  uint64_t record = out.size();
  add_u32(out, 0x06064b50);
  // Counts the bytes after this field: two of 2, two of 4 and four of 8 make 44.
  add_u64(out, 44);
  add_u16(out, 45);
  add_u16(out, 45);
  add_u32(out, 0);
  add_u32(out, 0);
  add_u64(out, count);
  add_u64(out, count);
  add_u64(out, cd_size);
  add_u64(out, cd_offset);
  add_u32(out, 0x07064b50);
  add_u32(out, 0);
  add_u64(out, record);
  add_u32(out, 1);
}

// The fields that a ZIP local header and its central directory entry share:
// version needed, flags, method, time, date, CRC, sizes, name and extra length.
void add_zip_fields(std::string& out, const Entry& e, uint32_t crc) {
  add_u16(out, 20);
  add_u16(out, 0);
  add_u16(out, e.method);
  add_u16(out, k_dos_time);
  add_u16(out, k_dos_date);
  add_u32(out, crc);
  add_u32(out, size32(e.data));
  add_u32(out, unpacked_size(e));
  add_u16(out, static_cast<unsigned>(e.name.size()));
  add_u16(out, 0);
}

// One ARJ header: id, size, the fixed part, name, empty comment, CRC, no
// extended header.
void add_arj_header(std::string& out, unsigned file_type, const std::string& name,
                    const std::string& data) {
  std::string basic;
  add_u8(basic, 30);  // size of the fixed part
  add_u8(basic, 11);  // archiver version
  add_u8(basic, 1);   // version needed
  add_u8(basic, 0);   // host: MS-DOS
  add_u8(basic, 0);   // flags
  add_u8(basic, 0);   // method: stored
  add_u8(basic, file_type);
  add_u8(basic, 0);
  add_u32(basic, (uint32_t{k_dos_date} << 16) | k_dos_time);
  add_u32(basic, size32(data));
  add_u32(basic, size32(data));
  add_u32(basic, file_type == 2 ? 0 : crc32(data));
  add_u16(basic, 0);     // position of the name in the path
  add_u16(basic, 0x20);  // attributes: archive
  add_u8(basic, 0);
  add_u8(basic, 0);
  basic += name;
  // The first zero ends the name; the second is the whole of the empty comment.
  basic.push_back('\0');
  basic.push_back('\0');
  add_u16(out, 0xea60);
  add_u16(out, static_cast<unsigned>(basic.size()));
  out += basic;
  add_u32(out, crc32(basic));
  add_u16(out, 0);
}

}  // namespace

// Changes bytes in place and never grows the string, so offset + 4 must not exceed its size.
void put_u32(std::string& bytes, size_t offset, uint32_t value) {
  for (int i = 0; i < 4; ++i) {
    bytes[offset + static_cast<size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xff);
  }
}

std::string zip_archive(const std::vector<Entry>& entries) {
  std::string out;
  std::string central;
  for (const Entry& e : entries) {
    // Read before the local header is appended, since the central entry must point to that
    // header's first byte.
    uint32_t offset = size32(out);
    uint32_t crc = crc32(e.data);
    add_u32(out, 0x04034b50);
    add_zip_fields(out, e, crc);
    out += e.name;
    out += e.data;

    // A trailing slash marks a directory. The mode goes into the upper 16 bits of the external
    // attributes below.
    uint32_t mode = e.symlink ? 0120777u : (!e.name.empty() && e.name.back() == '/') ? 040755u : 0100644u;
    add_u32(central, 0x02014b50);
    add_u16(central, 0x0314);  // made on Unix, so the mode bits count
    add_zip_fields(central, e, crc);
    add_u16(central, 0);
    add_u16(central, 0);
    add_u16(central, 0);
    add_u32(central, mode << 16);
    add_u32(central, offset);
    central += e.name;
  }
  uint32_t cd_offset = size32(out);
  out += central;
  size_t count = entries.size();
  // For 100,000 entries the ZIP64 record holds the real count, and 0xffff in the 16-bit fields
  // sends readers to it. The record must stand between the central directory and the end record.
  if (count > 0xffff) {
    add_zip64_end(out, count, central.size(), cd_offset);
    count = 0xffff;
  }
  add_u32(out, 0x06054b50);
  add_u16(out, 0);
  add_u16(out, 0);
  add_u16(out, static_cast<unsigned>(count));
  add_u16(out, static_cast<unsigned>(count));
  add_u32(out, size32(central));
  add_u32(out, cd_offset);
  add_u16(out, 0);
  return out;
}

std::string zip_link(const std::string& name, const std::string& target) {
  return zip_archive({{"OK.TXT", "ok\n"}, {name, target, true}});
}

std::string lzh_archive(const std::vector<Entry>& entries) {
  std::string out;
  for (const Entry& e : entries) {
    std::string body = "-lh0-";
    add_u32(body, size32(e.data));
    add_u32(body, unpacked_size(e));
    add_u32(body, (uint32_t{k_dos_date} << 16) | k_dos_time);
    add_u8(body, 0x20);  // attributes
    add_u8(body, 0);     // header level
    add_u8(body, static_cast<unsigned>(e.name.size()));
    body += e.name;
    add_u16(body, crc16(e.data));
    // The size and checksum bytes cover body only, not themselves. Body is 22 bytes plus the name,
    // so a name of up to 233 bytes fits the one-byte size.
    unsigned sum = 0;
    for (unsigned char c : body) {
      sum += c;
    }
    add_u8(out, static_cast<unsigned>(body.size()));
    add_u8(out, sum);
    out += body;
    out += e.data;
  }
  out.push_back('\0');
  return out;
}

std::string arc_archive(const std::vector<Entry>& entries, int method) {
  std::string out;
  for (const Entry& e : entries) {
    add_u8(out, 0x1a);
    add_u8(out, static_cast<unsigned>(method));
    // Cutting at 12 and padding to 13 leaves at least one zero byte to end the name.
    std::string name = e.name.substr(0, 12);
    name.resize(13, '\0');
    out += name;
    add_u32(out, size32(e.data));
    add_u16(out, k_dos_date);
    add_u16(out, k_dos_time);
    add_u16(out, crc16(e.data));
    add_u32(out, size32(e.data));
    out += e.data;
  }
  add_u8(out, 0x1a);
  add_u8(out, 0);
  return out;
}

std::string arj_archive(const std::vector<Entry>& entries) {
  std::string out;
  add_arj_header(out, 2, "FIXTURE.ARJ", "");
  for (const Entry& e : entries) {
    add_arj_header(out, 0, e.name, e.data);
    out += e.data;
  }
  // A header of size 0 ends the archive.
  add_u16(out, 0xea60);
  add_u16(out, 0);
  return out;
}

std::string zoo_archive(const std::vector<Entry>& entries) {
  constexpr uint32_t k_tag = 0xfdc4a7dc;
  constexpr uint32_t k_header_size = 34;
  constexpr uint32_t k_entry_size = 51;
  std::string out = "ZOO 2.10 Archive.\x1a";
  // The text is 18 bytes, padded to 20; the 14 bytes of fields after it bring the header to 34.
  out.resize(20, '\0');
  add_u32(out, k_tag);
  add_u32(out, k_header_size);
  // The negated offset, 0xffffffde, adds up to zero with the field before it, which lets a reader
  // check the header.
  add_u32(out, static_cast<uint32_t>(-static_cast<int64_t>(k_header_size)));
  add_u8(out, 2);
  add_u8(out, 0);
  auto add_entry = [&](const Entry* e) {
    uint32_t here = size32(out);
    uint32_t size = e ? size32(e->data) : 0;
    add_u32(out, k_tag);
    add_u8(out, 1);  // entry type
    add_u8(out, 0);  // method: stored
    // Next entry, then data, both as offsets from the start of the archive. A first entry at 34
    // with 3 bytes has its data at 85 and its successor at 88.
    add_u32(out, e ? here + k_entry_size + size : 0);
    add_u32(out, e ? here + k_entry_size : 0);
    add_u16(out, k_dos_date);
    add_u16(out, k_dos_time);
    add_u16(out, e ? crc16(e->data) : 0);
    add_u32(out, size);
    add_u32(out, size);
    add_u8(out, 1);
    add_u8(out, 0);
    add_u8(out, 0);  // not deleted
    add_u8(out, 0);
    add_u32(out, 0);  // no comment
    add_u16(out, 0);
    std::string name = e ? e->name.substr(0, 12) : "";
    name.resize(13, '\0');
    out += name;
    if (e) {
      out += e->data;
    }
  };
  for (const Entry& e : entries) {
    add_entry(&e);
  }
  add_entry(nullptr);  // the end: an entry that points nowhere
  return out;
}

// RAR 1.5 to 4: a marker block, the archive header, a stored file header
// per entry (made on DOS, so "\\" separates directories) and the end block.
// Each header's CRC is the low half of the CRC-32 of the header behind it.
std::string rar_volume(const std::vector<Entry>& entries, unsigned archive_flags) {
  auto block = [](unsigned type, unsigned flags, const std::string& rest) {
    std::string head;
    add_u8(head, type);
    add_u16(head, flags);
    // The 7 bytes are the CRC, type, flags and this size field itself. Entry data is appended
    // outside the block and is not counted.
    add_u16(head, static_cast<unsigned>(rest.size() + 7));
    head += rest;
    std::string out;
    add_u16(out, crc32(head) & 0xffff);
    return out + head;
  };
  // The explicit length keeps the final zero byte, which would otherwise end the literal.
  std::string out = std::string("Rar!\x1a\x07\x00", 7);
  out += block(0x73, archive_flags, std::string(6, '\0'));
  for (const Entry& e : entries) {
    std::string rest;
    add_u32(rest, static_cast<uint32_t>(e.data.size()));  // packed size
    add_u32(rest, unpacked_size(e));
    add_u8(rest, 0);                                      // made on MS-DOS
    add_u32(rest, crc32(e.data));
    add_u32(rest, (uint32_t{k_dos_date} << 16) | k_dos_time);
    add_u8(rest, 20);    // version 2.0 unpacks it
    add_u8(rest, 0x30);  // stored
    add_u16(rest, static_cast<unsigned>(e.name.size()));
    add_u32(rest, 0x20);  // archive attribute
    rest += e.name;
    // 0x8000: a packed size follows the header.
    out += block(0x74, 0x8000, rest) + e.data;
  }
  return out + block(0x7b, 0x4000, "");
}

std::string rar_archive(const std::vector<Entry>& entries) { return rar_volume(entries, 0); }

std::string dos_stub() {
  std::string stub = "MZ";
  add_u16(stub, 0);  // bytes in the last page: a full one
  add_u16(stub, 1);  // pages: the image is these 512 bytes
  // Pads to exactly the one page declared above, so an archive appended to the stub starts at
  // offset 512, just past the program image.
  stub.resize(512, '\x90');
  return stub;
}

}  // namespace fixtures
