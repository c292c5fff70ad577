// ZIPs of PKZIP 1.x (shrunk, imploded), which libarchive does not read:
// unzip unpacks them, with every guarantee of the in-process reader. Reduced
// ones (methods 2 to 5) neither reads: Debian's unzip is built without.
// Debian has no packer for these methods; each fixture holds literals only,
// which every decoder of the method must read (`unzip -t` checks them).
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "adapters/adapter_run.h"
#include "adapters/archive_fixtures.h"
#include "tests/support/test_support.h"

namespace {

using adapter_run::Dirs;
using adapter_run::run_adapter;
using adapter_run::tree;
using testing_support::read_file;
using testing_support::run;
using testing_support::write_file;
using Lines = std::vector<std::string>;

const std::string k_text = std::string("Hello from PKZIP 1.10\r\n") + "Hello from PKZIP 1.10\r\n" + "Hello from PKZIP 1.10\r\n";

// Shrink: 9-bit codes, each a literal.
std::string shrunk(const std::string& text) {
  fixtures::BitWriter b;
  for (unsigned char c : text) {
    b.bits(c, 9);
  }
  return b.finish();
}

// Reduce: every follower set empty (256 counts of 6 bits), then literals of
// 8 bits; no byte 0x90, which would begin a repeat. Valid, but unread here.
std::string reduced(const std::string& text) {
  fixtures::BitWriter b;
  for (int i = 0; i < 256; ++i) {
    b.bits(0, 6);
  }
  for (unsigned char c : text) {
    b.bits(c, 8);
  }
  return b.finish();
}

// Implode with a 4 KiB window and two trees: the length and the distance
// tree (64 codes of 6 bits each), then a literal flag and 8 bits per byte.
std::string imploded(const std::string& text) {
  const std::string tree = "\x03\xf5\xf5\xf5\xf5";
  fixtures::BitWriter b;
  for (unsigned char c : text) {
    b.bits(1u | (static_cast<unsigned>(c) << 1), 9);
  }
  return tree + tree + b.finish();
}

struct Old {
  std::string name;
  unsigned method;
  std::string packed;
  uint32_t size;
};

std::string u16(unsigned v) { return {static_cast<char>(v & 0xff), static_cast<char>((v >> 8) & 0xff)}; }
std::string u32(uint32_t v) { return u16(v & 0xffff) + u16(v >> 16); }

/// A ZIP as PKZIP 1.10 writes it (made on DOS, version 1.0); `crcs` are the
/// members' CRCs (of what they unpack to: k_text, unless empty).
std::string pkzip1(const std::vector<Old>& members, const std::vector<uint32_t>& crcs) {
  std::string local;
  std::string central;
  for (size_t i = 0; i < members.size(); ++i) {
    const Old& m = members[i];
    std::string fields = u16(10) + u16(0) + u16(m.method) + u16(0) + u16(0x2100) + u32(crcs[i]) +
                         u32(static_cast<uint32_t>(m.packed.size())) + u32(m.size) +
                         u16(static_cast<unsigned>(m.name.size())) + u16(0);
    central += u32(0x02014b50) + u16(10) + fields + u16(0) + u16(0) + u16(0) + u32(0x20) +
               u32(static_cast<uint32_t>(local.size())) + m.name;
    local += u32(0x04034b50) + fields + m.name + m.packed;
  }
  return local + central + u32(0x06054b50) + u32(0) + u16(static_cast<unsigned>(members.size())) +
         u16(static_cast<unsigned>(members.size())) + u32(static_cast<uint32_t>(central.size())) +
         u32(static_cast<uint32_t>(local.size())) + u16(0);
}

std::string pkzip1(const std::vector<Old>& members) {
  std::vector<uint32_t> crcs;
  for (const Old& m : members) {
    crcs.push_back(m.packed.empty() ? 0 : fixtures::crc32(k_text));
  }
  return pkzip1(members, crcs);
}

const uint32_t k_size = static_cast<uint32_t>(k_text.size());

testing_support::RunResult unpack(const Dirs& d, const std::string& bytes, const Lines& env = {}) {
  write_file(d.upload + "/OLD.ZIP", bytes);
  return run_adapter("pkunzip", {"-d", "-o", d.upload + "/OLD.ZIP", d.work}, env);
}

TEST(OldZip, ShrunkAndImplodedMembersAreUnpackedByUnzip) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"shrunk", pkzip1({{"README.TXT", 1, shrunk(k_text), k_size}})},
      {"imploded", pkzip1({{"README.TXT", 6, imploded(k_text), k_size}})},
      {"both, a directory and a stored file", pkzip1({{"SUB/", 0, "", 0},
                                                      {"SUB/A.TXT", 1, shrunk(k_text), k_size},
                                                      {"SUB/B.TXT", 0, k_text, k_size},
                                                      {"README.TXT", 6, imploded(k_text), k_size}})},
      {"self-extracting", fixtures::dos_stub() + pkzip1({{"README.TXT", 1, shrunk(k_text), k_size}})},
      // An XMODEM upload ends in Ctrl-Z up to its last block of 128 bytes.
      {"padded", pkzip1({{"README.TXT", 1, shrunk(k_text), k_size}}) + std::string(100, '\x1a')},
  };
  for (const auto& [what, bytes] : cases) {
    SCOPED_TRACE(what);
    Dirs d;
    write_file(d.tmp / "check.zip", bytes);
    // 1: unzip's warning of the bytes in front.
    ASSERT_EQ(what == "self-extracting" ? 1 : 0, run({"unzip", "-tqq", d.tmp / "check.zip"}).status);
    auto r = unpack(d, bytes);
    EXPECT_EQ(0, r.status) << r.out;
    EXPECT_EQ(k_text, read_file(d.work + "README.TXT"));
    if (what == "both, a directory and a stored file") {
      EXPECT_EQ((Lines{"README.TXT f", "SUB d", "SUB/A.TXT f", "SUB/B.TXT f"}), tree(d.work));
      EXPECT_EQ(k_text, read_file(d.work + "SUB/A.TXT"));
      EXPECT_EQ(k_text, read_file(d.work + "SUB/B.TXT"));
    } else {
      EXPECT_EQ(Lines{"README.TXT f"}, tree(d.work));
    }
  }
}

// Names are the bytes stored (CP437 here), "\" separates, and names the
// upload's own could read as patterns or options stay names.
TEST(OldZip, NamesKeepTheirBytes) {
  Dirs d;
  auto r = unpack(d, pkzip1({{"M\x8eRCHEN.TXT", 1, shrunk(k_text), k_size},
                             {"SUB\\\x81" "BER.TXT", 1, shrunk(k_text), k_size},
                             {"-x", 1, shrunk(k_text), k_size},
                             {"[1]*", 1, shrunk(k_text), k_size}}));
  EXPECT_EQ(0, r.status) << r.out;
  EXPECT_EQ((Lines{"-x f", "M\x8eRCHEN.TXT f", "SUB d", "SUB/\x81" "BER.TXT f", "[1]* f"}), tree(d.work));
}

TEST(OldZip, WhatNoUnpackerTakesIsABadArchiveAndLeavesNothing) {
  const std::string lzma = "not really lzma";
  const std::vector<std::tuple<std::string, std::string, Lines>> cases = {
      {"reduced", pkzip1({{"README.TXT", 2, reduced(k_text), k_size}}), {}},
      {"shrunk and reduced", pkzip1({{"OK.TXT", 1, shrunk(k_text), k_size}, {"R.TXT", 5, reduced(k_text), k_size}}),
       {}},
      {"a method unzip does not read either",
       pkzip1({{"OK.TXT", 1, shrunk(k_text), k_size}, {"LZMA.TXT", 14, lzma, k_size}}),
       {}},
      {"the same name twice", pkzip1({{"GAME.COM", 1, shrunk(k_text), k_size}, {"GAME.COM", 6, imploded(k_text), k_size}}),
       {}},
      {"a name that leads out", pkzip1({{"..\\OUT.TXT", 1, shrunk(k_text), k_size}}), {}},
      // Every file call ends a name at a NUL: "..<NUL>" is "..", and four
      // of them from W reach the test's own directory above the work one.
      {"a NUL byte in a name", pkzip1({{std::string("W/..\0/..\0/..\0/..\0/OUT.TXT", 25), 1, shrunk(k_text), k_size}}),
       {}},
      {"a header that gives fewer bytes", pkzip1({{"README.TXT", 1, shrunk(k_text), 10}}), {}},
      {"a header that gives more bytes", pkzip1({{"README.TXT", 1, shrunk(k_text), k_size + 10}}), {}},
      {"a wrong CRC", pkzip1({{"README.TXT", 1, shrunk(k_text), k_size}}, {fixtures::crc32("other")}), {}},
      {"cut off", pkzip1({{"README.TXT", 1, shrunk(k_text).substr(0, 10), k_size}}), {}},
      {"over the limit", pkzip1({{"README.TXT", 1, shrunk(k_text), k_size}}), {"TAVROD_UNPACK_LIMIT=20"}},
  };
  for (const auto& [what, bytes, env] : cases) {
    SCOPED_TRACE(what);
    Dirs d;
    auto r = unpack(d, bytes, env);
    EXPECT_EQ(1, r.status) << r.out;
    EXPECT_EQ(Lines{}, tree(d.work));
    EXPECT_EQ((Lines{"up d", "up/OLD.ZIP f", "work d"}), tree(d.tmp.path));
  }
}

// Only a ZIP that needs unzip looks for it: a deflated one is read in
// process and starts no program (with no tool to be found, it still unpacks).
TEST(OldZip, UnzipIsNeededOnlyForTheOldMethods) {
  Dirs d;
  testing_support::make_dirs(d.tmp / "empty");
  const Lines no_tools = {"TAVROD_TOOL_PATH=" + (d.tmp / "empty")};
  write_file(d.tmp / "A.TXT", k_text);
  ASSERT_EQ(0, run({"zip", "-q", d.tmp / "new.zip", "A.TXT"}, d.tmp.path).status);
  auto r = unpack(d, read_file(d.tmp / "new.zip"), no_tools);
  EXPECT_EQ(0, r.status) << r.out;
  EXPECT_EQ(Lines{"A.TXT f"}, tree(d.work));
  Dirs old;
  r = unpack(old, pkzip1({{"README.TXT", 1, shrunk(k_text), k_size}}), no_tools);
  EXPECT_EQ(127, r.status) << r.out;
  EXPECT_EQ(Lines{}, tree(old.work));
}

}  // namespace
