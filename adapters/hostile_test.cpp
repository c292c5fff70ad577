// Hostile uploads: every unpacker must refuse them (a bad archive) and leave
// nothing behind, neither in the work directory nor outside it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

#include "adapters/adapter_run.h"
#include "adapters/archive_fixtures.h"
#include "tests/support/test_support.h"

namespace {

using adapter_run::Dirs;
using adapter_run::run_adapter;
using adapter_run::tree;
using fixtures::Entry;
using fixtures::zip_link;
using testing_support::file_exists;
using testing_support::make_dirs;
using testing_support::read_file;
using testing_support::run;
using testing_support::write_file;
using Lines = std::vector<std::string>;

const Lines k_zip_form = {"-d", "-o"};

// A sandbox: the upload, an empty work directory, and a directory "outside"
// with one file that nothing may change.
struct Sandbox {
  Sandbox() {
    make_dirs(outside);
    write_file(outside + "/victim", "untouched\n");
  }
  Dirs d;
  std::string outside = d.tmp / "outside";

  testing_support::RunResult unpack(const std::string& adapter, const std::string& bytes,
                                    const std::vector<std::string>& env = {}) {
    std::string archive = d.upload + "/UPLOAD";
    write_file(archive, bytes);
    std::vector<std::string> args;
    if (adapter == "pkunzip") {
      args = {"-d", "-o", archive, d.work};
    } else if (adapter == "arj") {
      args = {"x", "-y", archive, d.work};
    } else if (adapter == "lha") {
      args = {"x", "/m+c+", archive, d.work};
    } else if (adapter == "pkunpak") {
      args = {"-r", archive, d.work};
    } else if (adapter == "zoo") {
      args = {"xO", archive};
    } else {
      args = {"x", "/o+", "/y", "/c-", "/std", archive, d.work};
    }
    return run_adapter(adapter, args, env, d.work);
  }

  // Nothing in the work directory, nothing new beside it, the victim as it was.
  void expect_nothing_written() {
    EXPECT_EQ(Lines{}, tree(d.work));
    EXPECT_EQ((Lines{"outside d", "outside/victim f", "up d", "up/UPLOAD f", "work d"}), tree(d.tmp.path));
    EXPECT_EQ("untouched\n", read_file(outside + "/victim"));
  }
};

struct HostileCase {
  std::string name;
  std::string adapter;
  std::string archive;
};

TEST(Hostile, NamesAndLinksThatLeadOutOfTheWorkDirectory) {
  Sandbox probe;  // for the absolute paths below
  const std::string abs = probe.outside + "/ABS.TXT";
  const std::vector<HostileCase> cases = {
      {"zip ../x", "pkunzip", fixtures::zip_archive({{"OK.TXT", "ok\n"}, {"../x", "evil"}})},
      {"zip ..\\x", "pkunzip", fixtures::zip_archive({{"..\\x", "evil"}})},
      {"zip absolute", "pkunzip", fixtures::zip_archive({{abs, "evil"}})},
      {"zip a/../../x", "pkunzip", fixtures::zip_archive({{"a/../../x", "evil"}})},
      {"zip link to /", "pkunzip", zip_link("root", "/")},
      {"zip link to /etc", "pkunzip", zip_link("etc", "/etc")},
      {"zip link to a directory outside", "pkunzip", zip_link("out", probe.outside)},
      {"zip relative link outside", "pkunzip", zip_link("SUB/up", "../../outside")},
      {"zip link then a file through it", "pkunzip",
       fixtures::zip_archive({{"l", probe.outside, true}, {"l/pwned", "evil"}})},
      {"arj ../X", "arj", fixtures::arj_archive({{"../X.TXT", "evil"}})},
      {"arj ..\\X", "arj", fixtures::arj_archive({{"..\\X.TXT", "evil"}})},
      {"arj A/../../Z", "arj", fixtures::arj_archive({{"A/../../Z.TXT", "evil"}})},
      {"arj absolute", "arj", fixtures::arj_archive({{abs, "evil"}})},
      {"lzh ..\\X", "lha", fixtures::lzh_archive({{"..\\X.TXT", "evil"}})},
      {"lzh ../X", "lha", fixtures::lzh_archive({{"../X.TXT", "evil"}})},
      {"lzh absolute", "lha", fixtures::lzh_archive({{"\\tmp\\ABS.TXT", "evil"}})},
      {"arc ..\\X", "pkunpak", fixtures::arc_archive({{"..\\X.TXT", "evil"}})},
      {"zoo ..\\X", "zoo", fixtures::zoo_archive({{"..\\X.TXT", "evil"}})},
      {"rar ..\\x", "rar", fixtures::rar_archive({{"..\\x", "evil"}})},
      {"rar absolute", "rar", fixtures::rar_archive({{"\\tmp\\ABS.TXT", "evil"}})},
      {"rar link to /etc", "rar", zip_link("etc", "/etc")},
  };
  for (const HostileCase& c : cases) {
    SCOPED_TRACE(c.name);
    Sandbox s;
    std::string archive = c.archive;
    // The absolute names point into this sandbox's own "outside".
    for (size_t at = archive.find(probe.outside); at != std::string::npos;
         at = archive.find(probe.outside, at + 1)) {
      archive.replace(at, probe.outside.size(), s.outside);
    }
    auto r = s.unpack(c.adapter, archive);
    EXPECT_EQ(1, r.status) << r.out;
    s.expect_nothing_written();
  }
}

// The report names the archive and the reason, whichever check refused it.
/// The ZIP's entries marked as having UTF-8 names, whatever their bytes.
std::string flagged_utf8(std::string zip) {
  for (const auto& [signature, flags] : {std::pair<std::string, size_t>{"PK\x03\x04", 6}, {"PK\x01\x02", 8}}) {
    for (size_t at = zip.find(signature); at != std::string::npos; at = zip.find(signature, at + 4)) {
      zip[at + flags + 1] = static_cast<char>(zip[at + flags + 1] | 0x08);
    }
  }
  return zip;
}

TEST(Hostile, TheRefusalSaysWhy) {
  std::string deep;
  for (int i = 0; i < 300; ++i) {
    deep += "d/";
  }
  const std::vector<std::pair<std::string, std::string>> cases = {
      {fixtures::zip_archive({{"../x", "evil"}}), "the entry \"../x\" would land outside the work directory\n"},
      {zip_link("etc", "/etc"), "a symbolic link leads out of the work directory\n"},
      {fixtures::zip_archive({{deep + "f", "deep"}}), "...\" lies deeper than 256 directories\n"},
      // Latin-1 bytes in a name its archive says is UTF-8: no name to read.
      {flagged_utf8(fixtures::zip_archive({{"Gr\xfc\xdf""e.TXT", "hello\n"}})),
       "an entry has no name that can be read (an empty one, or bytes that the archive says are "
       "UTF-8 and are not)\n"},
  };
  for (const auto& [archive, why] : cases) {
    SCOPED_TRACE(why);
    Sandbox s;
    auto r = s.unpack("pkunzip", archive);
    EXPECT_EQ(1, r.status);
    EXPECT_EQ(0u, r.out.find("pkunzip: refused the archive " + s.d.upload + "/UPLOAD: ")) << r.out;
    EXPECT_NE(std::string::npos, r.out.find(why)) << r.out;
    s.expect_nothing_written();
  }
}

// A second entry of a name would replace the first, which then escapes the
// scanner (and a DOS unpacker told not to overwrite gives the first one to
// the caller). Whatever the format or its tool, that is a bad archive.
TEST(Hostile, AnEntryThatWouldReplaceAnEarlierOneIsABadArchive) {
  using Make = std::string (*)(const std::vector<Entry>&);
  const std::vector<std::pair<std::string, Make>> formats = {
      {"pkunzip", fixtures::zip_archive}, {"arj", fixtures::arj_archive}, {"lha", fixtures::lzh_archive},
      {"rar", fixtures::rar_archive},     {"pkunpak", [](const std::vector<Entry>& e) { return fixtures::arc_archive(e); }},
      {"zoo", fixtures::zoo_archive},
  };
  // An entry between the two: libarchive takes a RAR entry of the name just
  // before it for that entry's continuation, and refuses it as unnamed.
  const Entry between{"OTHER.TXT", "other\r\n"};
  const std::vector<std::pair<std::vector<Entry>, std::string>> cases = {
      {{{"GAME.COM", "first\r\n"}, between, {"GAME.COM", "clean\r\n"}}, "GAME.COM"},
      {{{"BIN\\GAME.COM", "first\r\n"}, between, {"BIN/GAME.COM", "clean\r\n"}}, "BIN/GAME.COM"},
      {{{"GAME", "first\r\n"}, between, {"GAME/X.TXT", "clean\r\n"}}, "GAME/X.TXT"},
      {{{"D/X.TXT", "first\r\n"}, between, {"D", "clean\r\n"}}, "D"},
  };
  for (const auto& [adapter, make] : formats) {
    for (const auto& [entries, why] : cases) {
      // ARC and ZOO (as the fixtures write them) hold no directories.
      bool flat = entries[2].name.find_first_of("/\\") == std::string::npos &&
                  entries[0].name.find_first_of("/\\") == std::string::npos;
      if ((adapter == "pkunpak" || adapter == "zoo") && !flat) {
        continue;
      }
      SCOPED_TRACE(adapter + " " + why);
      Sandbox s;
      auto r = s.unpack(adapter, make(entries));
      EXPECT_EQ(1, r.status) << r.out;
      EXPECT_NE(std::string::npos, r.out.find(": the entry \"" + why + "\" would replace \"")) << r.out;
      s.expect_nothing_written();
    }
  }
}

// What stays good: names that differ in case only are two files, and a
// directory may be named again, also after the files in it (as arj lists
// the directories it stores, without saying they are).
TEST(Hostile, NamesThatReplaceNothingStayGood) {
  const std::vector<Entry> cased = {{"GAME.COM", "upper\r\n"}, {"game.com", "lower\r\n"}};
  std::vector<Entry> zipped = cased;
  zipped.insert(zipped.end(), {{"SUB/", ""}, {"SUB/A", "a"}, {"SUB/", ""}});
  Dirs made;
  make_dirs(made.tmp / "src/SUB/EMPTY");
  write_file(made.tmp / "src/SUB/A", "a");
  for (const Entry& e : cased) {
    write_file(made.tmp / ("src/" + e.name), e.data);
  }
  ASSERT_EQ(0, run({"arj", "a", "-r", "-y", "-a1", made.tmp / "A.ARJ"}, made.tmp / "src").status);
  ASSERT_NE(std::string::npos, run({"arj", "v", made.tmp / "A.ARJ"}).out.find(") SUB\n"));
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"pkunzip", fixtures::zip_archive(zipped)},
      {"arj", read_file(made.tmp / "A.ARJ")},
      {"pkunpak", fixtures::arc_archive(cased)},
  };
  for (const auto& [adapter, bytes] : cases) {
    SCOPED_TRACE(adapter);
    Sandbox s;
    auto r = s.unpack(adapter, bytes);
    EXPECT_EQ(0, r.status) << r.out;
    EXPECT_EQ("upper\r\n", read_file(s.d.work + "GAME.COM"));
    EXPECT_EQ("lower\r\n", read_file(s.d.work + "game.com"));
  }
}

// A stored entry with half the bytes its header gives: libarchive writes
// what is there, which passes the CRC over those bytes, and the file would
// be padded with zeros to its size.
TEST(Hostile, AnEntryShorterThanItsHeaderSaysIsABadArchive) {
  Entry half{"DATA.TXT", std::string(100, 'A')};
  half.declared = 200;
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"rar", fixtures::rar_archive({{"OK.TXT", "ok\n"}, half})},
      {"lha", fixtures::lzh_archive({{"OK.TXT", "ok\n"}, half})},
      {"pkunzip", fixtures::zip_archive({{"OK.TXT", "ok\n"}, half})},
  };
  for (const auto& [adapter, bytes] : cases) {
    SCOPED_TRACE(adapter);
    Sandbox s;
    auto r = s.unpack(adapter, bytes);
    EXPECT_EQ(1, r.status) << r.out;
    if (adapter == "rar") {
      EXPECT_NE(std::string::npos, r.out.find(": the entry \"DATA.TXT\" holds 100 of the 200 bytes its header gives\n"))
          << r.out;
    }
    s.expect_nothing_written();
  }
}

namespace {

void put_u16(std::string& out, size_t at, unsigned v) {
  out[at] = static_cast<char>(v & 0xff);
  out[at + 1] = static_cast<char>((v >> 8) & 0xff);
}

void put_u32(std::string& out, size_t at, uint32_t v) {
  put_u16(out, at, v & 0xffff);
  put_u16(out, at + 2, v >> 16);
}

/// A tar header block of a member `name` of `size` bytes and `type`.
std::string tar_block(const std::string& name, size_t size, char type) {
  std::string h(512, '\0');
  h.replace(0, name.size(), name);
  h.replace(100, 8, std::string("0000644\0", 8));
  h.replace(108, 8, std::string("0000000\0", 8));
  h.replace(116, 8, std::string("0000000\0", 8));
  char field[16];
  snprintf(field, sizeof field, "%011zo", size);
  h.replace(124, 12, std::string(field, 11) + '\0');
  h.replace(136, 12, std::string("00000000000\0", 12));
  h[156] = type;
  h.replace(257, 8, std::string("ustar\0" "00", 8));
  return h;
}

/// Sets the checksum of the tar header block at the start of `out`.
void tar_checksum(std::string& out) {
  out.replace(148, 8, std::string(8, ' '));
  unsigned sum = 0;
  for (size_t i = 0; i < 512; ++i) {
    sum += static_cast<unsigned char>(out[i]);
  }
  char field[16];
  snprintf(field, sizeof field, "%06o", sum);
  out.replace(148, 8, std::string(field, 6) + std::string("\0 ", 2));
}

std::string padded(const std::string& data) { return data + std::string((512 - data.size() % 512) % 512, '\0'); }

/// A ZIP of A.TXT and EICAR.COM whose first local header holds, in its
/// extra field, a whole tar of a clean README.TXT: a reader that takes it
/// for a tar sees only README.TXT.
std::string zip_that_reads_as_a_tar(const std::string& infected) {
  std::string record = "path=README.TXT\n";
  record = std::to_string(record.size() + 3) + " " + record;
  const std::string clean = "clean\r\n";
  std::string member = tar_block("README.TXT", clean.size(), '0');
  tar_checksum(member);
  std::string t = tar_block("", record.size(), 'x') + padded(record) + member + padded(clean) + std::string(1024, '\0');
  const std::string a = "zip member A\r\n";
  auto local = [](const std::string& name, const std::string& data, size_t extra) {
    std::string h(30, '\0');
    put_u32(h, 0, 0x04034b50);
    put_u16(h, 4, 20);
    put_u16(h, 10, 0);
    put_u16(h, 12, 0x21);
    put_u32(h, 14, fixtures::crc32(data));
    put_u32(h, 18, static_cast<uint32_t>(data.size()));
    put_u32(h, 22, static_cast<uint32_t>(data.size()));
    put_u16(h, 26, static_cast<unsigned>(name.size()));
    put_u16(h, 28, static_cast<unsigned>(extra));
    return h + name;
  };
  size_t extra = t.size() - 35;
  std::string head = local("A.TXT", a, extra);
  std::string field(4, '\0');
  put_u16(field, 0, 0xcafe);
  put_u16(field, 2, static_cast<unsigned>(extra - 4));
  head += field;
  t.replace(0, head.size(), head);
  tar_checksum(t);
  std::string out = t + a;
  size_t second = out.size();
  out += local("EICAR.COM", infected, 0) + infected;
  std::string central;
  for (const auto& [name, data, offset] :
       std::vector<std::tuple<std::string, std::string, size_t>>{{"A.TXT", a, 0}, {"EICAR.COM", infected, second}}) {
    std::string c(46, '\0');
    put_u32(c, 0, 0x02014b50);
    put_u16(c, 4, 20);
    put_u16(c, 6, 20);
    put_u16(c, 14, 0x21);
    put_u32(c, 16, fixtures::crc32(data));
    put_u32(c, 20, static_cast<uint32_t>(data.size()));
    put_u32(c, 24, static_cast<uint32_t>(data.size()));
    put_u16(c, 28, static_cast<unsigned>(name.size()));
    put_u32(c, 38, 0x20);
    put_u32(c, 42, static_cast<uint32_t>(offset));
    central += c + name;
  }
  std::string end(22, '\0');
  put_u32(end, 0, 0x06054b50);
  put_u16(end, 8, 2);
  put_u16(end, 10, 2);
  put_u32(end, 12, static_cast<uint32_t>(central.size()));
  put_u32(end, 16, static_cast<uint32_t>(out.size()));
  return out + central + end;
}

}  // namespace

// Each adapter reads its own format only: a ZIP that also reads as a tar
// came out as the tar, and the ZIP's own members escaped the scan.
TEST(Hostile, AZipThatAlsoReadsAsATarIsReadAsAZip) {
  Sandbox s;
  const std::string zip = zip_that_reads_as_a_tar("stands for the virus\r\n");
  write_file(s.d.tmp / "check.zip", zip);
  ASSERT_EQ(0, run({"unzip", "-tqq", s.d.tmp / "check.zip"}).status);
  ASSERT_EQ(0, run({"tar", "-tf", s.d.tmp / "check.zip"}).status);
  auto r = s.unpack("pkunzip", zip);
  EXPECT_EQ(0, r.status) << r.out;
  EXPECT_EQ((Lines{"A.TXT f", "EICAR.COM f"}), tree(s.d.work));
  EXPECT_EQ("stands for the virus\r\n", read_file(s.d.work + "EICAR.COM"));
}

// arj's listing breaks a name with a line end over two lines, the second
// unread: "Q<LF>/../../../../outside/X.TXT" listed as "Q", and arj followed
// the rest out of the work directory. The names in the headers tell.
TEST(Hostile, ArjNameWithALineEndIsABadArchive) {
  Sandbox s;
  testing_support::TempDir src;
  const std::string deep = src / "Q\n/AA/AA/AA/AA/outside";
  make_dirs(deep);
  write_file(deep + "/X.TXT", "escaped\n");
  ASSERT_EQ(0, run({"/usr/bin/arj", "a", "-y", "-r", src / "in.arj"}, src.path).status);
  std::string arj = read_file(src / "in.arj");
  size_t at = arj.find("\n/AA/AA/AA/AA/");
  ASSERT_NE(std::string::npos, at);
  arj.replace(at + 2, 11, "../../../..");
  // The header that holds the name, behind the main header, gets its CRC again.
  size_t main_size = static_cast<unsigned char>(arj[2]) | static_cast<unsigned char>(arj[3]) << 8;
  size_t header = 4 + main_size + 4 + 2;
  while (arj.compare(header, 2, "\x60\xea") != 0) {
    ++header;
  }
  size_t size = static_cast<unsigned char>(arj[header + 2]) | static_cast<unsigned char>(arj[header + 3]) << 8;
  ASSERT_LT(at, header + 4 + size);
  uint32_t crc = fixtures::crc32(arj.substr(header + 4, size));
  for (int i = 0; i < 4; ++i) {
    arj[header + 4 + size + i] = static_cast<char>((crc >> (8 * i)) & 0xff);
  }
  auto r = s.unpack("arj", arj);
  EXPECT_EQ(1, r.status) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("has a control character in its name")) << r.out;
  EXPECT_FALSE(file_exists(s.outside + "/X.TXT"));
  s.expect_nothing_written();
}

// A ZOO whose directory chain leads back to an entry: lsar would read it
// round and round and grow by gigabytes until the program time-out.
TEST(Hostile, ZooWhoseDirectoryLoopsIsRefusedAtOnce) {
  auto u32 = [](uint32_t v) {
    return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 24)};
  };
  const uint32_t tag = 0xFDC4A7DCu;
  std::string zoo = std::string("ZOO 2.10 Archive.\x1a") + std::string(2, '\0');
  zoo += u32(tag) + u32(34) + u32(static_cast<uint32_t>(-34)) + "\x02" + std::string(1, '\0');
  // The one entry at 34, whose next entry is itself.
  zoo += u32(tag) + "\x01" + std::string(1, '\0') + u32(34) + u32(34 + 51) + "\x21\x50" +
         std::string(4, '\0') + u32(2) + u32(2) + "\x01" + std::string(9, '\0');
  zoo += "A.TXT" + std::string(8, '\0') + "a\n";
  Sandbox s;
  auto r = s.unpack("zoo", zoo);
  EXPECT_EQ(1, r.status) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("the archive's directory leads back to an entry it has passed"))
      << r.out;
  s.expect_nothing_written();
}

// Debian's arj loops forever on a name that begins with ".".
TEST(Hostile, ArjNameBeginningWithDotIsRefusedInsteadOfHanging) {
  Sandbox s;
  auto r = s.unpack("arj", fixtures::arj_archive({{".X", "dot"}}));
  EXPECT_EQ(1, r.status);
  EXPECT_NE(std::string::npos, r.out.find("arj: arj cannot unpack a name that begins with \".\"")) << r.out;
  s.expect_nothing_written();
}

// unar turns the hard links of a tar into symbolic links; one that leads out
// is refused like any other link.
TEST(Hostile, TarHardLinkToAFileOutside) {
  Sandbox s;
  std::string tar = s.d.tmp / "h.tar";
  ASSERT_EQ(0, run({"ln", s.outside + "/victim", s.d.tmp / "victim"}).status);
  // Only the link's target is rewritten: "victim" links to "../outside/victim".
  // -P keeps tar from dropping the "../".
  ASSERT_EQ(0, run({"tar", "-cPf", tar, "--transform", "s,^outside/,../outside/,RS", "outside/victim", "victim"},
                   s.d.tmp.path)
                   .status);
  std::string bytes = read_file(tar);
  run({"rm", "-f", tar, s.d.tmp / "victim"});
  auto r = s.unpack("rar", bytes);
  EXPECT_EQ(1, r.status) << r.out;
  s.expect_nothing_written();
}

// What no real tool here does on demand: a fake unar (ZOO is still unpacked
// by unar, RAR no longer) that leaves a hard link
// to a file outside, a FIFO, one file over the limit, many files that are
// over it together, or reports success with one of the two listed entries.
class FakeUnar : public ::testing::Test {
 protected:
  void SetUp() override {
    make_dirs(fake);
    write_file(fake + "/lsar", "#!/bin/sh\nprintf '    \"XADFileName\": \"%s\",\\n' one two\n");
    write_file(fake + "/unar",
               "#!/bin/sh\n"
               "while [ \"$1\" != -o ]; do shift; done\n"
               "out=$2\n"
               "case $FAKE_ACTION in\n"
               "  hardlink) ln \"$OUTSIDE/victim\" \"$out/one\" ;;\n"
               "  fifo) mkfifo \"$out/one\" ;;\n"
               "  big) head -c 2000000 /dev/zero >\"$out/one\" ;;\n"
               "  many) for f in one two three; do head -c 400000 /dev/zero >\"$out/$f\"; done ;;\n"
               "  partial) echo one >\"$out/one\" ;;\n"
               "  endless) i=0; while [ $i -lt 2000 ]; do i=$((i + 1)); head -c 100000 /dev/zero >\"$out/f$i\";"
               " sleep 0.01; done; echo done >\"$OUTSIDE/finished\" ;;\n"
               "esac\n");
    testing_support::set_mode(fake + "/lsar", 0755);
    testing_support::set_mode(fake + "/unar", 0755);
  }
  testing_support::RunResult unpack(const std::string& action) {
    return s.unpack("zoo", "any bytes",
                    {"TAVROD_TOOL_PATH=" + fake + ":/usr/bin:/bin", "FAKE_ACTION=" + action,
                     "OUTSIDE=" + s.outside, "TAVROD_UNPACK_LIMIT=1048576"});
  }
  Sandbox s;
  std::string fake = s.d.tmp / "fake";
};

TEST_F(FakeUnar, EveryLeftoverIsRefused) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"hardlink", "zoo: refused: a hard link leads out of the work directory\n"},
      {"fifo", "zoo: refused: the archive holds a device, FIFO or socket\n"},
      {"big", "zoo: could not unpack "},
      {"many", "zoo: refused: the archive unpacks to more than 1048576 bytes (TAVROD_UNPACK_LIMIT)\n"},
      {"partial", "zoo: could not unpack every entry of " + s.d.upload + "/UPLOAD (1 of 2)\n"},
  };
  for (const auto& [action, message] : cases) {
    SCOPED_TRACE(action);
    auto r = unpack(action);
    EXPECT_EQ(1, r.status);
    EXPECT_NE(std::string::npos, r.out.find(message)) << r.out;
    EXPECT_EQ(Lines{}, tree(s.d.work));
    EXPECT_EQ("untouched\n", read_file(s.outside + "/victim"));
  }
}

// A tool that would write for ever (200 MB here) has its session ended as
// soon as its files pass the limit, long before the disk could fill.
TEST_F(FakeUnar, WritingPastTheLimitEndsTheTool) {
  auto r = unpack("endless");
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("zoo: refused: the archive unpacks to more than 1048576 bytes (TAVROD_UNPACK_LIMIT)\n", r.out);
  EXPECT_FALSE(file_exists(s.outside + "/finished"));
  EXPECT_EQ(Lines{}, tree(s.d.work));
}

TEST(Hostile, NameTooLongForLinuxIsABadArchive) {
  Sandbox s;
  auto r = s.unpack("pkunzip", fixtures::zip_archive({{"OK.TXT", "ok\n"}, {std::string(300, 'n'), "long"}}));
  EXPECT_EQ(1, r.status) << r.out;
  s.expect_nothing_written();
}

TEST(Hostile, HundredThousandEmptyFilesFinish) {
  Dirs d;
  std::vector<Entry> entries;
  for (int i = 0; i < 100000; ++i) {
    entries.push_back({"D" + std::to_string(i % 10) + "/F" + std::to_string(i), ""});
  }
  write_file(d.upload + "/MANY.ZIP", fixtures::zip_archive(entries));
  auto r = run_adapter("pkunzip", {"-d", "-o", d.upload + "/MANY.ZIP", d.work});
  EXPECT_EQ(0, r.status) << r.out.substr(0, 2000);
  EXPECT_EQ(100010u, tree(d.work).size());
  EXPECT_TRUE(file_exists(d.work + "D9/F99999"));
}

// A zip bomb: 64 MiB of zeros packed into some 64 KiB.
class ZipBomb : public ::testing::Test {
 protected:
  void SetUp() override {
    write_file(s.d.tmp / "zeros", std::string(64u << 20, '\0'));
    ASSERT_EQ(0, run({"zip", "-q", "-j", s.d.tmp / "bomb.zip", s.d.tmp / "zeros"}).status);
    bomb = read_file(s.d.tmp / "bomb.zip");
    run({"rm", "-f", s.d.tmp / "zeros", s.d.tmp / "bomb.zip"});
    ASSERT_LT(bomb.size(), 1u << 20);
  }
  Sandbox s;
  std::string bomb;
  const std::vector<std::string> limit = {"TAVROD_UNPACK_LIMIT=1048576"};
};

TEST_F(ZipBomb, DeclaredSizeOverTheLimitIsRefusedBeforeUnpacking) {
  auto r = s.unpack("pkunzip", bomb, limit);
  EXPECT_EQ(1, r.status);
  EXPECT_NE(std::string::npos, r.out.find("holds more than 1048576 bytes (TAVROD_UNPACK_LIMIT)")) << r.out;
  s.expect_nothing_written();
}

// The same bomb with sizes that lie: the per-file limit stops the writing.
TEST_F(ZipBomb, LyingSizesAreStoppedByTheFileSizeLimit) {
  fixtures::put_u32(bomb, 22, 100);  // local header: uncompressed size
  size_t central = bomb.find("PK\x01\x02");
  ASSERT_NE(std::string::npos, central);
  fixtures::put_u32(bomb, central + 24, 100);
  auto r = s.unpack("pkunzip", bomb, limit);
  EXPECT_EQ(1, r.status) << r.out;
  s.expect_nothing_written();
}

// Every entry lies: each says 100 bytes and inflates to 512 KiB. No file
// may grow past what it declares, so the sum of the declared sizes, which
// is checked against the limit first, bounds what is written.
TEST_F(ZipBomb, AnEntryThatWritesMoreThanItDeclaresIsRefused) {
  for (int i = 0; i < 8; ++i) {
    write_file(s.d.tmp / ("Z" + std::to_string(i)), std::string(512u << 10, '\0'));
  }
  ASSERT_EQ(0, run({"sh", "-c", "zip -q -j many.zip Z?"}, s.d.tmp.path).status);
  std::string zip = read_file(s.d.tmp / "many.zip");
  run({"sh", "-c", "rm -f Z? many.zip"}, s.d.tmp.path);
  for (const auto& [sig, offset] : {std::make_pair(std::string("PK\x03\x04"), 22), std::make_pair(std::string("PK\x01\x02"), 24)}) {
    for (size_t at = zip.find(sig); at != std::string::npos; at = zip.find(sig, at + 4)) {
      fixtures::put_u32(zip, at + static_cast<size_t>(offset), 100);
    }
  }
  auto r = s.unpack("pkunzip", zip, limit);
  EXPECT_EQ(1, r.status);
  EXPECT_NE(std::string::npos, r.out.find("holds more than the 100 bytes it declares")) << r.out;
  s.expect_nothing_written();
}

TEST_F(ZipBomb, UnderTheDefaultLimitItUnpacks) {
  auto r = s.unpack("pkunzip", bomb);
  EXPECT_EQ(0, r.status) << r.out;
  EXPECT_EQ(Lines{"zeros f"}, tree(s.d.work));
}

TEST(Hostile, BadLimitSettingIsAnError) {
  Sandbox s;
  auto r = s.unpack("pkunzip", fixtures::zip_archive({{"A", "a"}}), {"TAVROD_UNPACK_LIMIT=4G"});
  EXPECT_EQ(2, r.status);
  EXPECT_EQ("pkunzip: TAVROD_UNPACK_LIMIT must be a number of bytes: 4G\n", r.out);
}

// Tavrod walks at most 256 directories deep, so an archive that goes deeper
// is a bad archive here already, in every format, and leaves nothing that a
// later upload could trip over. The 260-deep ZIP is a 1 KB upload.
TEST(Hostile, DeeperThan256DirectoriesIsABadArchive) {
  auto path = [](int depth) {
    std::string p;
    for (int i = 0; i < depth; ++i) {
      p += "d/";
    }
    return p + "DEEP.TXT";
  };
  struct Deep {
    std::string adapter;
    std::string (*make)(const std::vector<Entry>&);
  };
  // LZH and ARJ headers cannot hold names this long.
  const std::vector<Deep> formats = {{"pkunzip", fixtures::zip_archive}, {"rar", fixtures::rar_archive}};
  for (const Deep& f : formats) {
    for (int depth : {256, 257, 260}) {
      SCOPED_TRACE(f.adapter + " " + std::to_string(depth));
      Sandbox s;
      std::string archive = f.make({{path(depth), "deep\n"}});
      if (f.adapter == "pkunzip" && depth == 260) {
        EXPECT_GT(2000u, archive.size());
      }
      auto r = s.unpack(f.adapter, archive);
      if (depth == 256) {
        EXPECT_EQ(0, r.status) << r.out;
        EXPECT_EQ("deep\n", read_file(s.d.work + path(depth)));
        continue;
      }
      EXPECT_EQ(1, r.status) << r.out;
      s.expect_nothing_written();
    }
  }
}

}  // namespace
