/*
 * Feeds hand-built files to the three image tests and compares the exit code and the reported
 * width, height and colours with exact numbers. GIF bytes pass through gif_outcome, which writes
 * them to a file and returns code and info together. PCX cases start from a 128-byte header made
 * by pcx_header, which may then be cut short. Many expected values exist to hold the 16-bit signed
 * wraparound and the rule that missing bytes count as 0.
 */
#include "kestrivo/image_tests.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <vector>

#include "kestrivo/testing/gif_builder.h"
#include "tests/support/test_support.h"

namespace {

using kestrivo::ImageInfo;
using testing_support::TempDir;
using testing_support::write_file;
namespace kt = kestrivo_testing;

struct Outcome {
  int result;
  ImageInfo info;
};

// The directory is static, so each call overwrites the same a.gif. The result starts at -1, a code
// that test_gif does not return.
Outcome gif_outcome(const std::string& bytes) {
  static TempDir t;
  write_file(t / "a.gif", bytes);
  Outcome o{-1, {}};
  o.result = kestrivo::test_gif(t / "a.gif", &o.info);
  return o;
}

TEST(TestGif, WellFormedGifsPassWithScreenSizeAndColours) {
  for (const char* version : {"87a", "89a"}) {
    // The low three bits of 0xF7 are 7, so the colour count is 2 << 7 = 256.
    std::string gif = kt::gif_header(version, 640, 480, 0xF7) + kt::graphic_control() +
                      kt::image(10, 10, 0, kt::pattern(1000)) + "\x3B";
    Outcome o = gif_outcome(gif);
    EXPECT_EQ(0, o.result) << version;
    EXPECT_EQ(640, o.info.width);
    EXPECT_EQ(480, o.info.height);
    EXPECT_EQ(256, o.info.colours);
  }
}

TEST(TestGif, StructureDecides) {
  const std::string head = kt::gif_header("89a", 2, 2, 0x80);
  const std::string img = kt::image(2, 2, 0, kt::pattern(600));
  // A local colour table of 0x21 bytes, read as blocks, would open a chain
  // that runs past the end.
  std::string local_table = std::string("\x2C\0\0\0\0\x02\0\x02\0\x81", 10) + std::string(12, '\x21') +
                            "\x08" + kt::sub_blocks("ab");
  // Both text cases carry 'n' (0x6E) at offset 10, so no colour table is skipped. The first has no
  // introducer after its 13 header bytes and passes. In the second, '!' is 0x21, an extension:
  // 0x05 is taken as its label and 'x' as a block length of 120, with only one byte left.
  struct Case {
    const char* what;
    std::string bytes;
    int result;
  } cases[] = {
      {"block bytes inside image data", head + img + "\x3B", 0},
      {"local colour table skipped", head + local_table + "\x3B", 0},
      {"no trailer after a complete block", head + img, 0},
      {"cut inside image data", head + img.substr(0, 300), 1},
      {"cut inside an extension", head + kt::comment("abcdef").substr(0, 5), 1},
      {"cut at an extension's label", head + "\x21", 1},
      {"cut after the image separator", head + "\x2C", 1},
      {"bytes after the trailer ignored", head + img + "\x3B\x21\xFF\x7F", 0},
      {"empty sub-block chains", head + std::string("\x21\xFF\x00\x21\x01\x00", 6) + img + "\x3B", 0},
      {"a text file that begins with G", "Good morning. No blocks here at all.\n", 0},
      {"a text file with a chain running off", "Good morning to you!\x05xy", 1},
      {"a first byte other than G", "PK\x03\x04", 1},
      {"an empty file", "", 1},
      {"global table flag past the end", std::string("GIF89a\x01\0\x01\0\x87", 11), 0},
      {"local table flag past the end", head + std::string("\x2C\0\0\0\0\x01\0\x01\0\x87\0", 11), 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.result, gif_outcome(c.bytes).result) << c.what;
  }
}

TEST(TestGif, ShortHeaderGivesWhatItsBytesSay) {
  // With offset 10 missing, the packed byte is 0 and the colours are 2 << 0 = 2.
  Outcome just_g = gif_outcome("G");
  EXPECT_EQ(0, just_g.result);
  EXPECT_EQ(0, just_g.info.width);
  EXPECT_EQ(0, just_g.info.height);
  EXPECT_EQ(2, just_g.info.colours);
  // The height has only its low byte, 0xC8, and the missing high byte makes it 200.
  Outcome half = gif_outcome(std::string("GIF89a\x40\x01\xC8", 9));
  EXPECT_EQ(0, half.result);
  EXPECT_EQ(320, half.info.width);
  EXPECT_EQ(200, half.info.height);
  // The 16-bit signed value that tavrod reads back.
  Outcome wide = gif_outcome(std::string("GIF89a\x00\x90\x01\x00\x00\x00\x00", 13));
  // Bytes 00 90 are 0x9000 = 36864, which as a signed 16-bit value is 36864 - 65536.
  EXPECT_EQ(-28672, wide.info.width);
}

TEST(TestGif, EveryTruncationFailsExactlyInsideABlock) {
  kt::SmallGif g = kt::small_gif();
  for (size_t k = 0; k <= g.bytes.size(); ++k) {
    bool at_boundary = false;
    for (const kt::SmallGif::Block& b : g.blocks) {
      at_boundary = at_boundary || b.start == k || b.end == k;
    }
    // An empty file lacks the 'G', any cut within the header passes, and beyond it only a cut
    // between blocks does.
    int expected = (k >= 1 && (k <= g.header_end || at_boundary)) ? 0 : 1;
    EXPECT_EQ(expected, gif_outcome(g.bytes.substr(0, k)).result) << "cut at " << k;
  }
}

TEST(ImageTests, OnlyRegularFilesAreOpened) {
  TempDir t;
  testing_support::make_dirs(t / "dir");
  // Nothing ever writes to this FIFO, so an open that blocks would hang the test here.
  ASSERT_EQ(0, mkfifo((t / "fifo").c_str(), 0600));
  ImageInfo info;
  for (const std::string& name : {t / "missing", t / "dir", t / "fifo"}) {
    EXPECT_EQ(2, kestrivo::test_gif(name, &info)) << name;
    EXPECT_EQ(2, kestrivo::test_pcx(name, &info)) << name;
    EXPECT_EQ(1, kestrivo::test_jpg(name, &info)) << name;
  }
}

TEST(TestJpg, AnyReadableFilePassesWithZeros) {
  TempDir t;
  write_file(t / "empty.jpg", "");
  write_file(t / "big.jpg", kt::pattern(1 << 20));
  for (const char* name : {"empty.jpg", "big.jpg"}) {
    // Nonzero starting values prove that the zeros were written by test_jpg.
    ImageInfo info{1, 2, 3};
    EXPECT_EQ(0, kestrivo::test_jpg(t / name, &info));
    EXPECT_EQ(0, info.width);
    EXPECT_EQ(0, info.height);
    EXPECT_EQ(0, info.colours);
  }
}

std::string pcx_header(int16_t x_min, int16_t y_min, int16_t x_max, int16_t y_max, uint8_t bpp,
                       uint8_t planes) {
  std::string h(128, '\0');
  // Low byte first, to match get_le16; the masks also let negative values through, so -32768 is
  // stored as 00 80.
  auto put16 = [&h](size_t at, int16_t v) {
    h[at] = static_cast<char>(v & 0xFF);
    h[at + 1] = static_cast<char>((v >> 8) & 0xFF);
  };
  h[0] = 0x0A;
  h[3] = static_cast<char>(bpp);
  put16(4, x_min);
  put16(6, y_min);
  put16(8, x_max);
  put16(10, y_max);
  h[65] = static_cast<char>(planes);
  return h;
}

TEST(TestPcx, HeaderFieldsIn16BitArithmetic) {
  // The shift is the bits per pixel, times 4 unless there is exactly one plane: 3 bits in 2 planes
  // give 1 << 12 = 4096, and a shift of 16 or more gives 0. Sizes wrap too: 32767 - (-32768) + 1 =
  // 65536 becomes 0.
  struct Case {
    std::string bytes;
    int width, height, colours;
  } cases[] = {
      {pcx_header(0, 0, 639, 479, 8, 1), 640, 480, 256},
      {pcx_header(0, 0, 639, 479, 1, 4), 640, 480, 16},
      {pcx_header(0, 0, 639, 479, 8, 3), 640, 480, 0},
      {pcx_header(10, 20, 19, 29, 16, 1), 10, 10, 0},
      {pcx_header(0, 0, 0, 0, 15, 1), 1, 1, -32768},
      {pcx_header(0, 0, 0, 0, 3, 2), 1, 1, 4096},
      {pcx_header(0, 0, 0, 0, 4, 2), 1, 1, 0},
      {pcx_header(0, 0, 0, 0, 0, 1), 1, 1, 2},
      {pcx_header(0, 0, 0, 0, 0, 4), 1, 1, 2},
      {pcx_header(10, 0, 5, 32767, 1, 1), -4, -32768, 2},
      {pcx_header(-32768, 0, 32767, 0, 1, 1), 0, 1, 2},
      // Short files: the missing bytes count as 0 (no plane byte: several planes).
      {pcx_header(0, 0, 99, 0, 1, 1).substr(0, 9), 100, 1, 16},
      {"", 1, 1, 2},
  };
  TempDir t;
  for (const Case& c : cases) {
    write_file(t / "a.pcx", c.bytes);
    ImageInfo info;
    ASSERT_EQ(0, kestrivo::test_pcx(t / "a.pcx", &info));
    EXPECT_EQ(c.width, info.width);
    EXPECT_EQ(c.height, info.height);
    EXPECT_EQ(c.colours, info.colours);
  }
}

}  // namespace
