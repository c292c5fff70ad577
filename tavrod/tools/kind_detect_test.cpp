/*
 * Exercises detect_kind on files whose bytes are built in the test itself. Small builders make the
 * contents: text at a chosen offset, an executable with a chosen header, a DWC trailer. Tables
 * pair such contents with the kind wanted, and expect_kinds writes each one to disk and compares
 * the answer. The last two tests make their files by hand, because they need a very large sparse
 * file, special files and held locks.
 */
#include "tavrod/tools/kind_detect.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tavrod/config/archive_type.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::TempDir;
using testing_support::write_file;

// The explicit length keeps NUL bytes. A string made from the bare literal would stop at the first
// one, and the RAR signature would lose its seventh byte.
std::string bytes(const char* data, size_t n) { return std::string(data, n); }

/// `text` placed at `offset` of an otherwise zero file of `size` bytes.
std::string at(size_t offset, const std::string& text, size_t size = 0) {
  // With `size` left at 0 the file ends right behind the text: the trailer placed at 473 gives 473
  // + 27 = 500 bytes.
  std::string out(std::max(size, offset + text.size()), '\0');
  out.replace(offset, text.size(), text);
  return out;
}

/// A DOS executable whose header says `pages` pages with `last` bytes in
/// the last one, padded to `image` bytes, with `appended` behind it.
std::string exe(unsigned pages, unsigned last, size_t image, const std::string& appended) {
  // `image` is not checked against the header and must be at least 6. For data directly behind the
  // image it has to equal (pages - 1) * 512 + last, with 512 for a `last` of 0: 4 pages and 100
  // give 1636.
  std::string out(image, '\x01');
  out[0] = 'M';
  out[1] = 'Z';
  out[2] = static_cast<char>(last & 0xFF);
  out[3] = static_cast<char>(last >> 8);
  out[4] = static_cast<char>(pages & 0xFF);
  out[5] = static_cast<char>(pages >> 8);
  return out + appended;
}

/// The 27-byte trailer that ends a DWC archive.
std::string dwc_trailer() {
  std::string t(27, '\0');
  t[0] = '\x1B';
  // Byte 1 stays 0 from the fill, and the detector requires that too.
  t[2] = '\x22';
  t.replace(24, 3, "DWC");
  return t;
}

struct KindCase {
  const char* name;
  std::string content;
  int want;
};

/// Each case's content as the file `name`, then its kind.
template <size_t N>
void expect_kinds(const KindCase (&cases)[N], const char* name) {
  TempDir t;
  // The cases share one path, so each content has to replace the one before it whole.
  for (const KindCase& c : cases) {
    write_file(t / name, c.content);
    EXPECT_EQ(c.want, detect_kind(t / name)) << c.name;
  }
}

TEST(DetectKind, Signatures) {
  const std::string zip = bytes("PK\x03\x04", 4);
  const std::string zoo_tag = bytes("\xDC\xA7\xC4\xFD", 4);
  // Several rows pin the order of the tests: "HA-lh0-" fits both LHA and HA, and LHA is tried
  // first. In "ZIP before ZOO" the substr drops the four bytes that the ZIP signature fills, which
  // keeps the ZOO tag at offset 20.
  const KindCase cases[] = {
      {"empty", "", k_kind_unknown},
      {"one byte 0x0A", "\x0A", k_kind_pcx},
      {"one byte 0x1A", "\x1A", k_kind_arc},
      {"HLSQZ", "HLSQZ1", k_kind_sqz},
      {"UC2", "UC2\x1A", k_kind_uc2},
      {"UC2 without Ctrl-Z", "UC2x", k_kind_unknown},
      {"ZIP", zip + "rest", k_kind_zip},
      {"empty ZIP", bytes("PK\x05\x06", 4) + std::string(18, '\0'), k_kind_unknown},
      {"HPAK", "HPAK", k_kind_hpk},
      {"HAP", "\x91\x33HF", k_kind_hap},
      {"RAR", bytes("Rar!\x1A\x07\x00", 7), k_kind_rar},
      {"RAR 5 start is not enough", "Rar!\x1A\x07\x01", k_kind_unknown},
      {"ZOO", at(20, zoo_tag, 40), k_kind_zoo},
      {"LHA", "\x20\x10-lh5-", k_kind_lha},
      {"HA", "HA\x02", k_kind_ha},
      {"HA that is also LHA", "HA-lh0-", k_kind_lha},
      {"ARJ", "\x60\xEA", k_kind_arj},
      {"COD", "\x76\xFF", k_kind_cod},
      {"DWC of 500 bytes", at(473, dwc_trailer()), k_kind_dwc},
      {"DWC letters alone", at(473, "DWC"), k_kind_unknown},
      {"GIF87a", "GIF87a", k_kind_gif},
      {"GIF89a", "GIF89a", k_kind_gif},
      {"GIF88a", "GIF88a", k_kind_unknown},
      {"gif89a", "gif89a", k_kind_unknown},
      {"1A 14", "\x1A\x14", k_kind_arc_plus},
      {"1A 09", "\x1A\x09", k_kind_arc},
      {"1A 0A", "\x1A\x0A", k_kind_pak},
      {"1A 47", "\x1A\x47", k_kind_pak},
      {"1A 48", "\x1A\x48", k_kind_hyp},
      {"1A FF", "\x1A\xFF", k_kind_hyp},
      {"JPEG start", "\xFF\xD8\xFF\xE1", k_kind_jpg},
      {"JFIF at 6 only", "abcdefJFIF", k_kind_jpg},
      {"PCX", "\x0A\x05\x01", k_kind_pcx},
      {"ZIP before ZOO", at(0, zip) + at(20, zoo_tag).substr(4), k_kind_zip},
      {"text", "hello world", k_kind_unknown},
  };
  expect_kinds(cases, "UPLOAD");
}

// The DWC trailer counts only within the last 1536 bytes.
TEST(DetectKind, TailWindow) {
  // In a file of 3000 bytes the tail starts at 1464. A trailer there is seen whole; one byte
  // earlier, its leading 0x1B falls outside and the match fails.
  const KindCase cases[] = {
      {"trailer ends the file", at(2973, dwc_trailer()), k_kind_dwc},
      {"trailer just inside the tail", at(3000 - 1536, dwc_trailer(), 3000), k_kind_dwc},
      {"trailer cut by the tail", at(3000 - 1537, dwc_trailer(), 3000), k_kind_unknown},
      {"trailer before the tail", at(1000, dwc_trailer(), 3000), k_kind_unknown},
  };
  expect_kinds(cases, "UPLOAD");
}

TEST(DetectKind, SelfExtractingArchives) {
  const std::string zip = bytes("PK\x03\x04", 4);
  // 1636 + 7000 bytes make the file long enough to hold offset 7716.
  std::string arc_mark = exe(4, 100, 1636, std::string(7000, 'x'));
  arc_mark[7716] = '\x1A';
  std::string mark_is_last_byte = exe(4, 100, 1636, std::string(6079, 'x'));
  mark_is_last_byte[7715] = '\x1A';
  // The image end decides where the signature is looked for. 100 full pages put it at 51200,
  // beyond the file, so the head reads as zeros. 0 pages with a `last` of 0 put it at 0, so the
  // "MZ" start itself is matched and gives no kind.
  const KindCase cases[] = {
      {"ZIP behind the image", exe(4, 100, 1636, zip + "data"), k_kind_zip + SfxBit},
      {"ARJ behind the image", exe(1, 300, 300, "\x60\xEA"), k_kind_arj + SfxBit},
      {"nothing behind the image", exe(4, 100, 1636, ""), k_kind_unknown},
      {"junk behind the image", exe(4, 100, 1636, "junk"), k_kind_unknown},
      {"last-page count 0 is a full page", exe(2, 0, 1024, zip), k_kind_zip + SfxBit},
      {"ZIP not directly behind the image", exe(4, 100, 1636, "12345678" + zip), k_kind_unknown},
      {"0x1A at 7716 wins over all", arc_mark.replace(1636, 4, zip), k_kind_arc + SfxBit},
      {"a file of 7716 bytes has no byte 7716", mark_is_last_byte, k_kind_unknown},
      {"image end beyond the file", exe(100, 0, 600, zip), k_kind_unknown},
      {"no pages at all", exe(0, 0, 64, zip), k_kind_unknown},
      {"DWC trailer of an executable", exe(1, 64, 64, dwc_trailer()), k_kind_dwc + SfxBit},
      {"MZ alone", "MZ", k_kind_unknown},
  };
  expect_kinds(cases, "UPLOAD.EXE");
}

// A sparse file of a gigabyte: only its head and tail are read.
TEST(DetectKind, LargeFileIsReadAtItsEnds) {
  TempDir t;
  std::string path = t / "BIG.DWC";
  // Creates the file, since the open below has no O_CREAT.
  write_file(path, "");
  int fd = open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  const off_t size = off_t(1) << 30;
  ASSERT_EQ(0, ftruncate(fd, size));
  std::string trailer = dwc_trailer();
  // The head stays all zeros and matches no signature, so the answer can come only from these last
  // 27 bytes.
  ASSERT_EQ(static_cast<ssize_t>(trailer.size()),
            pwrite(fd, trailer.data(), trailer.size(), size - static_cast<off_t>(trailer.size())));
  close(fd);
  EXPECT_EQ(k_kind_dwc, detect_kind(path));
}

TEST(DetectKind, WhatCannotBeOpenedIsMinusOne) {
  TempDir t;
  testing_support::make_dirs(t / "ADIR");
  // Nothing ever writes to this FIFO, so an open that waited for a writer would hang the test.
  ASSERT_EQ(0, mkfifo((t / "FIFO").c_str(), 0600));
  write_file(t / "HELD.ZIP", "PK\x03\x04");
  write_file(t / "READ.ZIP", "PK\x03\x04");
  // Another open file description takes the lock, as another process would.
  int held = open((t / "HELD.ZIP").c_str(), O_RDONLY);
  int reading = open((t / "READ.ZIP").c_str(), O_RDONLY);
  ASSERT_EQ(0, flock(held, LOCK_EX));
  ASSERT_EQ(0, flock(reading, LOCK_SH));
  EXPECT_EQ(-1, detect_kind(t / "MISSING.ZIP"));
  EXPECT_EQ(-1, detect_kind(t / "ADIR"));
  EXPECT_EQ(-1, detect_kind(t / "FIFO"));
  EXPECT_EQ(-1, detect_kind("/dev/null"));
  EXPECT_EQ(-1, detect_kind(t / "HELD.ZIP"));
  // A reader that only denies writing does not stand in the way.
  EXPECT_EQ(k_kind_zip, detect_kind(t / "READ.ZIP"));
  close(held);
  close(reading);
  // Closing the descriptor released its lock. The same file is now recognised, which shows that
  // the lock alone caused the -1 above.
  EXPECT_EQ(k_kind_zip, detect_kind(t / "HELD.ZIP"));
}

}  // namespace
