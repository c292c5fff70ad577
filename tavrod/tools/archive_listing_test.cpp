/*
 * Runs the ZIP, ARJ and ARC readers over three sorts of archive: those that the installed zip, arj
 * and arc programs make of a small tree, those put together byte by byte here, and broken ones
 * that must be refused with an exact message. The builders fill in matching sizes and CRCs, so a
 * test can spoil one thing and know what the reader objected to. Archives go through list(), which
 * reads from memory, except in the last test, which reads from an open file.
 */
#include "tavrod/tools/archive_listing.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <functional>
#include <map>

#include "tavrod/config/archive_type.h"
#include "tavrod/tools/arc_crc.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::TempDir;
using testing_support::make_dirs;
using testing_support::read_file;
using testing_support::write_file;

uint32_t crc_of(const std::string& s) {
  return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(s.data()),
                                     static_cast<uInt>(s.size())));
}

// Lowest byte first: le(0x5D96, 2) gives the bytes 96 5D. A value too wide for its field loses its
// high bytes silently.
std::string le(uint64_t v, int width) {
  std::string out;
  for (int i = 0; i < width; ++i) {
    out += static_cast<char>((v >> (8 * i)) & 0xFF);
  }
  return out;
}

// Overwrites in place and keeps the length, so offsets worked out before the change still hold
// after it.
void put_le(std::string* s, size_t at, uint64_t v, int width) { s->replace(at, width, le(v, width)); }

/// A ZIP of one stored file. Its central header starts at central_at(), its
/// end record at end_at().
struct Zip1 {
  std::string name, data;
  // 30 and 46 are the lengths of the local and central headers without their names. With a 5-byte
  // name and 9 bytes of data the central header starts at 44 and the end record at 95.
  size_t central_at() const { return 30 + name.size() + data.size(); }
  size_t end_at() const { return central_at() + 46 + name.size(); }
  std::string bytes() const {
    // The fields from the flags to the name length stand in the same order in both headers;
    // sharing them makes the two agree until a test alters one copy. The data is stored, hence the
    // same size twice.
    std::string fixed = le(0, 2) + le(0, 2) + le(0, 4) + le(crc_of(data), 4) +
                        le(data.size(), 4) + le(data.size(), 4) + le(name.size(), 2);
    std::string local = "PK\x03\x04" + le(20, 2) + fixed + le(0, 2) + name + data;
    std::string central = "PK\x01\x02" + le(20, 2) + le(20, 2) + fixed + le(0, 2) + le(0, 2) +
                          le(0, 2) + le(0, 2) + le(0, 4) + le(0, 4) + name;
    // Both entry counts are 1, the directory starts where the local part ends, and the closing
    // zero says that no comment follows.
    return local + central + "PK\x05\x06" + le(0, 4) + le(1, 2) + le(1, 2) +
           le(central.size(), 4) + le(local.size(), 4) + le(0, 2);
  }
};

/// ARJ headers: basic part (30 fixed bytes, name, comment), its CRC, no
/// extended header.
std::string arj_header(unsigned host, unsigned flags, unsigned type, const std::string& name,
                       const std::string& data, uint32_t crc) {
  // The sum has to start from a std::string, since adding a char to a literal would be pointer
  // arithmetic. The first byte gives the length of the fixed fields, 30, and the entry type stands
  // at offset 6.
  std::string basic = std::string(1, 30) + "\x0b\x01" + static_cast<char>(host) +
                      static_cast<char>(flags) + '\0' + static_cast<char>(type) + '\0' +
                      le(0x2A6B955E, 4) + le(data.size(), 4) + le(data.size(), 4) + le(crc, 4) +
                      le(0, 2) + le(0644, 2) + le(0, 2) + name + '\0' + '\0';
  // The CRC covers the basic part alone, name and comment included. For F.TXT that part is 37
  // bytes, and the whole header 4 + 37 + 4 + 2 = 47.
  return "\x60\xEA" + le(basic.size(), 2) + basic + le(crc_of(basic), 4) + le(0, 2);
}

// The explicit length keeps the two NULs, a basic header size of 0 that marks the end; without it
// the string would stop after 2 bytes.
const std::string k_arj_end("\x60\xEA\0\0", 4);

std::string arj_main(unsigned flags = 0) { return arj_header(2, flags, 2, "T.ARJ", "", 0); }

std::string arj_file(const std::string& name, const std::string& data, unsigned flags = 0,
                     unsigned type = 0) {
  return arj_header(2, flags, type, name, data, crc_of(data)) + data;
}

/// An ARC header and its data; method 1 has the short header.
std::string arc_entry(unsigned method, const std::string& name, const std::string& data) {
  std::string field = name;
  // Up to 12 characters leave at least one NUL to end the name. Exactly 13 leave none, which one
  // of the broken cases relies on.
  field.resize(13, '\0');
  uint16_t crc = arc_crc16(0, data.data(), data.size());
  std::string h = std::string(1, '\x1A') + static_cast<char>(method) + field + le(data.size(), 4) +
                  le(0x5D96, 2) + le(0x5B68, 2) + le(crc, 2);
  // Without the original size the header is 25 bytes instead of 29, and list_arc takes the
  // compressed size for both.
  return h + (method == 1 ? "" : le(data.size(), 4)) + data;
}

const std::string k_arc_end("\x1A\0", 2);

bool list(int kind, const std::string& bytes, ArchiveListing* listing, std::string* err) {
  ArchiveBytes source(&bytes);
  return list_archive(kind, &source, listing, err);
}

// The bar behind each name lets one comparison check names, order and count together, and tells an
// empty listing from one that holds an empty name.
std::string names(const ArchiveListing& listing) {
  std::string out;
  for (const ListedFile& f : listing.files) {
    out += f.name + "|";
  }
  return out;
}

TEST(ArchiveListing, StoredNamesThatAnUnpackerGivesBackInside) {
  // Dots are harmless unless a component is exactly two of them, and a slash at the end is
  // allowed.
  for (const char* good : {"a", "-", "sub/x.txt", "..x", "x..", "a/.../b", "dir/"}) {
    EXPECT_TRUE(is_safe_stored_name(good)) << good;
  }
  for (std::string bad : {"", "..", "../x", "a/../b", "a\\..\\b", "a/..", "/abs", "\\abs"}) {
    EXPECT_FALSE(is_safe_stored_name(bad)) << bad;
  }
  // The length must be given: built from the literal alone the string would be "a", which is a
  // good name.
  EXPECT_FALSE(is_safe_stored_name(std::string("a\0b", 3)));
}

/// The archives that Debian's zip, arj and arc make of one tree.
struct RealArchives : testing::Test {
  // Must stay ahead of `work`, whose initializer uses it; members are initialized in the order
  // they are declared.
  TempDir t;
  std::string work = t / "w";
  // A byte above 0x7F, which is no valid UTF-8 here, shows that names come back as stored, without
  // conversion.
  const std::string cp437 = "M\x8eRCHEN.TXT";
  std::map<std::string, std::string> files;
  // Writes the file and notes it as expected. A file made with write_file alone is unknown to
  // expect_tree.
  void add(const std::string& name, const std::string& bytes) {
    write_file(work + "/" + name, bytes);
    files[name] = bytes;
  }
  void SetUp() override {
    make_dirs(work + "/sub");
    add("a.txt", "hello world\n");
    // 70003 bytes do not fit in 16 bits: a reader that took only the low two bytes of the size
    // would report 4467.
    add("sub/Inner.Dat", std::string(70000, 'x') + "end");
    add(cp437, "Es war einmal\n");
  }
  // Serves only the formats that keep a CRC-32, so the ARC test makes its own comparisons. A
  // failed ASSERT leaves this function but not the test that called it.
  void expect_tree(const ArchiveListing& listing) {
    ASSERT_EQ(files.size(), listing.files.size()) << names(listing);
    for (const ListedFile& f : listing.files) {
      // Looked up with count() first, because files[] would quietly add an unknown name with empty
      // contents.
      ASSERT_TRUE(files.count(f.name)) << f.name;
      const std::string& data = files[f.name];
      EXPECT_EQ(data.size(), f.size) << f.name;
      EXPECT_EQ(crc_of(data), f.crc) << f.name;
    }
  }
};

TEST_F(RealArchives, ZipListsEveryFileWithItsBytesNameSizeAndCrc) {
  ASSERT_EQ(0, symlink("a.txt", (work + "/link").c_str()));
  // The first pass merely repeats -q and gives a plain ZIP; the second forces Zip64 fields
  // although the files are small. The option is part of the archive's name, so the second pass
  // does not update the first one's archive.
  for (const char* zip64 : {"-q", "-fz"}) {
    std::string zip = t / (std::string("t") + zip64 + ".zip");
    // -y stores the link as a link. Without it zip would follow it and store a fourth file, and
    // the count in expect_tree would fail.
    ASSERT_EQ(0, testing_support::run({"zip", zip64, "-q", "-r", "-y", zip, "."}, work).status);
    ArchiveListing listing;
    std::string err;
    ASSERT_TRUE(list(k_kind_zip, read_file(zip), &listing, &err)) << err;
    EXPECT_EQ(ListedCrc::crc32, listing.crc);
    // The directory and the link are no files to keep.
    expect_tree(listing);
  }
}

TEST_F(RealArchives, ZipWithDataDescriptorsAndAComment) {
  // zip names an entry read from standard input "-". The comment added afterwards puts text behind
  // the end record, so that record is no longer the last 22 bytes of the archive.
  std::string zip = t / "streamed.zip";
  testing_support::RunResult r = testing_support::run(
      {"sh", "-c", "printf 'streamed\\n' | zip -q - - > " + zip + " && echo note | zip -q -z " + zip});
  ASSERT_EQ(0, r.status) << r.out;
  ArchiveListing listing;
  std::string err;
  ASSERT_TRUE(list(k_kind_zip, read_file(zip), &listing, &err)) << err;
  ASSERT_EQ(1u, listing.files.size());
  EXPECT_EQ("-", listing.files[0].name);
  EXPECT_EQ(9u, listing.files[0].size);
  EXPECT_EQ(crc_of("streamed\n"), listing.files[0].crc);
}

TEST_F(RealArchives, ArjListsEveryFileWithItsNameSizeAndCrc) {
  // Goes through add(), so expect_tree looks for four files here, this one among them.
  add("-", "a file named like an option\n");
  std::string arj = t / "t.arj";
  testing_support::RunResult r = testing_support::run({"arj", "a", "-r", "-y", "-a1", arj}, work);
  ASSERT_EQ(0, r.status) << r.out;
  ArchiveListing listing;
  std::string err;
  ASSERT_TRUE(list(k_kind_arj, read_file(arj), &listing, &err)) << err;
  expect_tree(listing);
}

TEST_F(RealArchives, ArcListsEveryFileWithItsCrc16) {
  // Not added to `files`, since the expected names are spelled out below and ARC's CRC-16 could
  // not be compared by expect_tree.
  write_file(work + "/-", "a file named like an option\n");
  std::string arc = t / "t.arc";
  testing_support::RunResult r = testing_support::run(
      {"arc", "aw", arc, "a.txt", cp437, "-"}, work);
  ASSERT_EQ(0, r.status) << r.out;
  ArchiveListing listing;
  std::string err;
  ASSERT_TRUE(list(k_kind_arc_plus, read_file(arc), &listing, &err)) << err;
  EXPECT_EQ(ListedCrc::arc_crc16, listing.crc);
  // ARC keeps its entries in the order of their names.
  EXPECT_EQ("-|" + cp437 + "|a.txt|", names(listing));
  // Index 2 rests on the order just checked: "-" is 0x2D, "M" 0x4D and "a" 0x61. The listed CRC
  // was written by the arc program, so this also tests arc_crc16 against a second implementation.
  EXPECT_EQ(arc_crc16(0, "hello world\n", 12), listing.files[2].crc);
  EXPECT_EQ(12u, listing.files[2].size);
}

TEST(ArchiveListing, ArcPlusInformationRecordsOldHeadersAndSubdirectories) {
  // A directory's data is a whole run with its own end mark. Its compressed size covers that mark,
  // so the outer run goes on right behind it.
  std::string inner = arc_entry(2, "F.TXT", "in a directory") + k_arc_end;
  std::string deeper = arc_entry(30, "D2", arc_entry(8, "G.TXT", "deeper") + k_arc_end) + k_arc_end;
  // The information records have empty names, which would be refused for a file; they must be
  // stepped over before names are checked. The text behind the last mark shows that reading stops
  // there.
  std::string bytes = arc_entry(20, "", "archive comment") + arc_entry(1, "OLD.TXT", "stored") +
                      arc_entry(30, "DIR", inner) + arc_entry(30, "D1", deeper) +
                      arc_entry(21, "", "file info") + k_arc_end + "ignored behind the end";
  ArchiveListing listing;
  std::string err;
  ASSERT_TRUE(list(k_kind_arc_plus, bytes, &listing, &err)) << err;
  EXPECT_EQ("OLD.TXT|DIR/F.TXT|D1/D2/G.TXT|", names(listing));
  EXPECT_EQ(6u, listing.files[0].size);
  EXPECT_EQ(arc_crc16(0, "in a directory", 14), listing.files[1].crc);
}

TEST(ArchiveListing, HandMadeArchivesOfEachFormat) {
  ArchiveListing listing;
  std::string err;
  ASSERT_TRUE(list(k_kind_zip, Zip1{"x/y.txt", "data"}.bytes(), &listing, &err)) << err;
  EXPECT_EQ("x/y.txt|", names(listing));
  // The directory (type 3) and the label (type 4) must be left out, while types 0 and 1 are both
  // files. The listing still holds the ZIP's file from above, so the expected names also show that
  // the reader starts afresh.
  std::string arj = arj_main() + arj_file("D", "", 0, 3) + arj_file("D/A", "aa") +
                    arj_file("LABEL", "", 0, 4) + arj_file("B", "bbb", 0, 1) + k_arj_end;
  ASSERT_TRUE(list(k_kind_arj, arj, &listing, &err)) << err;
  EXPECT_EQ("D/A|B|", names(listing));
  EXPECT_EQ(3u, listing.files[1].size);
  EXPECT_EQ(crc_of("bbb"), listing.files[1].crc);
  // Refused by its kind alone: the same bytes were just listed as ARJ.
  EXPECT_FALSE(list(k_kind_lha, arj, &listing, &err));
  EXPECT_EQ("no reader for its kind", err);
}

/// One broken archive and what its reader says.
struct Broken {
  const char* what;
  int kind;
  std::string bytes;
  // The complete message, compared exactly. An archive refused for some other reason fails the
  // test, and rewording a reader's message means changing it here too.
  const char* err;
};

// Works on a finished archive, so no size or CRC is recomputed after `change`. The change should
// keep the length when it uses offsets taken from the Zip1.
std::string zip_with(const Zip1& zip, const std::function<void(std::string*)>& change) {
  std::string bytes = zip.bytes();
  change(&bytes);
  return bytes;
}

std::vector<Broken> broken_zips() {
  Zip1 z{"f.txt", "some data"};
  // Here c is 44 and e is 95. The cases below reach header fields from these two: c + 20 is the
  // compressed size in the central header, e + 20 the comment length in the end record.
  size_t c = z.central_at(), e = z.end_at();
  std::string good = z.bytes();
  const char* no_end = "no end of central directory at its end (truncated?)";
  const char* bad_local = "a local header that does not match its central header";
  const char* bad_name = "a stored name that is empty, holds a NUL or climbs out";
  return {
      {"empty", k_kind_zip, "", "too short for a ZIP archive"},
      {"cut by a byte", k_kind_zip, good.substr(0, good.size() - 1), no_end},
      {"cut in half", k_kind_zip, good.substr(0, good.size() / 2), no_end},
      {"a comment length that overruns", k_kind_zip,
       zip_with(z, [&](std::string* b) { put_le(b, e + 20, 3, 2); }), no_end},
      {"name ..", k_kind_zip, Zip1{"../f", "x"}.bytes(), bad_name},
      {"name with ..", k_kind_zip, Zip1{"a\\..\\..\\f", "x"}.bytes(), bad_name},
      {"absolute name", k_kind_zip, Zip1{"/etc/f", "x"}.bytes(), bad_name},
      {"name with a NUL", k_kind_zip, Zip1{std::string("f\0.txt", 6), "x"}.bytes(), bad_name},
      {"empty name", k_kind_zip, Zip1{"", "x"}.bytes(), bad_name},
      {"encrypted", k_kind_zip, zip_with(z, [&](std::string* b) { put_le(b, c + 8, 1, 2); }),
       "an encrypted entry"},
      {"local name differs", k_kind_zip, zip_with(z, [](std::string* b) { (*b)[30] = 'g'; }),
       bad_local},
      {"local CRC differs", k_kind_zip, zip_with(z, [](std::string* b) { (*b)[14] ^= 1; }),
       bad_local},
      {"data runs into the directory", k_kind_zip,
       zip_with(z, [&](std::string* b) { put_le(b, c + 20, 100, 4); }), bad_local},
      {"local header behind the directory", k_kind_zip,
       zip_with(z, [&](std::string* b) { put_le(b, c + 42, c, 4); }), bad_local},
      {"Zip64 size without its extra field", k_kind_zip,
       zip_with(z, [&](std::string* b) { put_le(b, c + 24, 0xFFFFFFFF, 4); }),
       "a Zip64 entry without its values"},
      {"entry on another disk", k_kind_zip,
       zip_with(z, [&](std::string* b) { put_le(b, c + 34, 1, 2); }), "spans several volumes"},
      {"count above the directory", k_kind_zip,
       zip_with(z, [&](std::string* b) { put_le(b, e + 8, 2, 2); put_le(b, e + 10, 2, 2); }),
       "a central directory shorter than its count"},
      {"count below the directory", k_kind_zip,
       zip_with(z, [&](std::string* b) { put_le(b, e + 8, 0, 2); put_le(b, e + 10, 0, 2); }),
       "a central directory longer than its count"},
      {"several volumes", k_kind_zip, zip_with(z, [&](std::string* b) { put_le(b, e + 4, 1, 2); }),
       "spans several volumes"},
      {"directory size lies", k_kind_zip,
       zip_with(z, [&](std::string* b) { put_le(b, e + 12, 10, 4); }),
       "a central directory that does not end where the end record stands"},
      {"no central header", k_kind_zip,
       zip_with(z, [&](std::string* b) { (*b)[c + 2] = 9; }),
       "a central directory shorter than its count"},
  };
}

std::vector<Broken> broken_arjs() {
  std::string good = arj_main() + arj_file("F.TXT", "some data") + k_arj_end;
  std::string wrong_crc = good;
  // Byte 10 of the file header is offset 6 of its basic part, the entry type. The flip turns 0
  // into 1, also a file type that the reader accepts, so only the CRC can give the change away.
  wrong_crc[arj_main().size() + 10] ^= 1;
  // The claimed 2601 bytes and 4 more for a CRC are really there, so it is not the end of the
  // archive that cuts the basic part short.
  std::string long_header = "\x60\xEA" + le(2601, 2) + std::string(2605, '\0');
  const char* no_header = "no ARJ header where one must stand (truncated?)";
  return {
      {"empty", k_kind_arj, "", no_header},
      {"no end header", k_kind_arj, good.substr(0, good.size() - 4), no_header},
      {"cut by a byte", k_kind_arj, good.substr(0, good.size() - 1), no_header},
      {"cut in the data", k_kind_arj, arj_main() + arj_file("F.TXT", "some data").substr(0, 50),
       "a file whose data runs past the end (truncated?)"},
      {"header CRC wrong", k_kind_arj, wrong_crc, "a header with a wrong CRC"},
      {"name ..", k_kind_arj, arj_main() + arj_file("../F", "x") + k_arj_end,
       "a stored name that is empty, holds a NUL or climbs out"},
      {"garbled", k_kind_arj, arj_main() + arj_file("F", "x", 0x01) + k_arj_end,
       "an encrypted entry"},
      {"goes on in the next volume", k_kind_arj, arj_main() + arj_file("F", "x", 0x04) + k_arj_end,
       "a file split over volumes"},
      {"a multi-volume archive", k_kind_arj, arj_main(0x04) + k_arj_end, "spans several volumes"},
      {"unknown type", k_kind_arj, arj_main() + arj_file("F", "x", 0, 7) + k_arj_end,
       "an entry of an unknown type"},
      {"no main header", k_kind_arj, arj_file("F", "x") + k_arj_end, "no ARJ main header"},
      {"a basic header too long", k_kind_arj, long_header,
       "a header that runs past the end (truncated?)"},
      {"header CRC missing", k_kind_arj, arj_main().substr(0, 40),
       "a header that runs past the end (truncated?)"},
  };
}

std::vector<Broken> broken_arcs() {
  // 40 bytes in all: a 29-byte header, 9 of data and the 2-byte mark. Cutting at 20 therefore
  // falls inside the header, and cutting at 33 leaves 4 bytes of data.
  std::string good = arc_entry(2, "F.TXT", "some data") + k_arc_end;
  const char* bad_name = "a stored name that is empty, holds a separator or climbs out";
  return {
      {"empty", k_kind_arc_plus, "", "no end mark (truncated?)"},
      {"no end mark", k_kind_arc_plus, good.substr(0, good.size() - 2), "no end mark (truncated?)"},
      {"cut by a byte", k_kind_arc_plus, good.substr(0, good.size() - 1),
       "no end mark (truncated?)"},
      {"cut in the data", k_kind_arc_plus, good.substr(0, 33),
       "a file whose data runs past the end (truncated?)"},
      {"cut in the header", k_kind_arc_plus, good.substr(0, 20),
       "a header that runs past the end (truncated?)"},
      {"no header mark", k_kind_arc_plus, "PK" + good, "no ARC header where one must stand"},
      {"name fills its field", k_kind_arc_plus, arc_entry(2, "ABCDEFGHIJKLM", "x") + k_arc_end,
       "a name that does not end in its field"},
      {"name with a separator", k_kind_arc_plus, arc_entry(2, "A/B", "x") + k_arc_end, bad_name},
      {"name ..", k_kind_arc_plus, arc_entry(2, "..", "x") + k_arc_end, bad_name},
      {"empty name", k_kind_arc_plus, arc_entry(2, "", "x") + k_arc_end, bad_name},
      {"unknown method", k_kind_arc_plus, arc_entry(12, "F", "x") + k_arc_end, "an unknown method"},
      {"directory without its end mark", k_kind_arc_plus,
       arc_entry(30, "D", arc_entry(2, "F", "x")) + k_arc_end, "no end mark (truncated?)"},
  };
}

TEST(ArchiveListing, BrokenArchivesAreNotListed) {
  std::vector<Broken> cases = broken_zips();
  for (const std::vector<Broken>& more : {broken_arjs(), broken_arcs()}) {
    cases.insert(cases.end(), more.begin(), more.end());
  }
  for (const Broken& c : cases) {
    // Fresh for each case, so a message left by the one before cannot pass for this one's. The
    // checks are EXPECTs, which lets the loop go on and report all failing cases by name.
    ArchiveListing listing;
    std::string err;
    EXPECT_FALSE(list(c.kind, c.bytes, &listing, &err)) << c.what;
    EXPECT_EQ(c.err, err) << c.what;
  }
}

TEST(ArchiveListing, SubdirectoriesNestedDeeperThanAnyArchiveEndTheListing) {
  // Wrapped from the inside out into 40 directories, each properly ended, so depth is the only
  // fault. The outermost run has depth 0 and the limit is 32; the run inside the 33rd directory is
  // refused.
  std::string nested = arc_entry(2, "F", "x") + k_arc_end;
  for (int i = 0; i < 40; ++i) {
    nested = arc_entry(30, "D", nested) + k_arc_end;
  }
  ArchiveListing listing;
  std::string err;
  EXPECT_FALSE(list(k_kind_arc_plus, nested, &listing, &err));
  EXPECT_EQ("subdirectories nested too deep", err);
}

TEST(ArchiveListing, AFileReadsAsTheSameBytesInMemory) {
  TempDir t;
  std::string bytes = arj_main() + arj_file("F.TXT", std::string(100000, 'f')) + k_arj_end;
  write_file(t / "t.arj", bytes);
  std::unique_ptr<dos::File> file = dos::open_file(t / "t.arj", "rb", dos::k_share_deny_none);
  ASSERT_TRUE(file);
  // Built from the file rather than through list(), to cover the seek and read path of
  // ArchiveBytes. It does not own the file, which is declared earlier and so is destroyed later.
  ArchiveBytes source(file.get());
  ArchiveListing listing;
  std::string err;
  ASSERT_TRUE(list_arj(&source, &listing, &err)) << err;
  EXPECT_EQ("F.TXT|", names(listing));
  EXPECT_EQ(crc_of(std::string(100000, 'f')), listing.files[0].crc);
}

}  // namespace
