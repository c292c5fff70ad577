#include "tests/e2e/hostile_archives.h"

#include <cstdio>

#include "adapters/archive_fixtures.h"

namespace hostile {
namespace {

// One dynamic block: a literal 0, then `pairs` copies of 258 bytes at
// distance 1, each a 1-bit length code and a 1-bit distance code.
// Literal/length code lengths: 0 and 256 (end) 2 bits, 285 (258) 1 bit;
// two distance codes of 1 bit; code length codes 1 and 2 of 2 bits, 18
// (a run of zeros) of 1 bit.
std::string deflate_zeros(uint64_t pairs) {
  fixtures::BitWriter w;
  w.bits(1, 1);   // final block
  w.bits(2, 2);   // dynamic Huffman codes
  w.bits(29, 5);  // 286 literal/length codes
  w.bits(1, 5);   // 2 distance codes
  w.bits(14, 4);  // 18 code length codes
  const int order[18] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1};
  for (int symbol : order) {
    w.bits(symbol == 18 ? 1 : (symbol == 1 || symbol == 2) ? 2 : 0, 3);
  }
  auto length_code = [&w](int symbol) {
    if (symbol == 18) {
      w.code(0, 1);
    } else {
      w.code(symbol == 1 ? 2 : 3, 2);
    }
  };
  auto zero_run = [&](unsigned n) {
    length_code(18);
    w.bits(n - 11, 7);
  };
  length_code(2);  // literal 0
  zero_run(138);
  zero_run(117);
  length_code(2);  // end of block
  zero_run(28);
  length_code(1);  // 285
  length_code(1);  // distance code 0
  length_code(1);  // distance code 1
  w.code(2, 2);    // the literal 0
  w.zero_bits(2 * pairs);
  w.code(3, 2);    // end of block
  return w.finish();
}

void put_octal(std::string& header, size_t offset, size_t width, uint64_t value) {
  char field[24];
  snprintf(field, sizeof field, "%0*llo", static_cast<int>(width - 1),
           static_cast<unsigned long long>(value));
  header.replace(offset, width - 1, field);
}

void set_checksum(std::string& header) {
  header.replace(148, 8, "        ");
  unsigned sum = 0;
  for (unsigned char c : header) {
    sum += c;
  }
  put_octal(header, 148, 7, sum);
}

std::string tar_header(const TarMember& m) {
  std::string h(512, '\0');
  h.replace(0, m.name.size(), m.name);
  put_octal(h, 100, 8, m.type == '2' || m.type == '1' ? 0777 : 0644);
  put_octal(h, 108, 8, 0);
  put_octal(h, 116, 8, 0);
  put_octal(h, 124, 12, m.type == '0' ? m.data.size() : 0);
  put_octal(h, 136, 12, 1735689600);  // 1 January 2025
  h[156] = m.type;
  h.replace(157, m.link.size(), m.link);
  h.replace(257, 6, std::string("ustar\0", 6));
  h.replace(263, 2, "00");
  set_checksum(h);
  return h;
}

}  // namespace

std::string zip_bomb(uint64_t expands_to, uint32_t declared) {
  std::string stream = deflate_zeros((expands_to - 1) / 258);
  std::string zip = fixtures::zip_archive({{"ZEROS.DAT", stream, false, 8}});
  fixtures::put_u32(zip, 22, declared);  // local header: uncompressed size
  fixtures::put_u32(zip, zip.find("PK\x01\x02") + 24, declared);
  return zip;
}

std::string zip_with_mode(const std::string& name, const std::string& data, unsigned mode) {
  std::string zip = fixtures::zip_archive({{name, data}});
  fixtures::put_u32(zip, zip.find("PK\x01\x02") + 38, mode << 16);
  return zip;
}

std::string tar_archive(const std::vector<TarMember>& members) {
  std::string out;
  for (const TarMember& m : members) {
    out += tar_header(m);
    if (m.type == '0') {
      out += m.data;
      out.append((512 - m.data.size() % 512) % 512, '\0');
    }
  }
  out.append(1024, '\0');
  return out;
}

std::string tar_as_zoo(const std::vector<TarMember>& members) {
  std::string tar = tar_archive(members);
  std::string header = tar.substr(0, 512);
  header.replace(20, 4, "\xDC\xA7\xC4\xFD");
  set_checksum(header);
  return header + tar.substr(512);
}

}  // namespace hostile
