#include "kestrivo/gif_comments.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "kestrivo/testing/gif_builder.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::file_exists;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;
namespace kt = kestrivo_testing;

struct Edit {
  int result;
  std::string out;    // what the command printed
  std::string bytes;  // the GIF afterwards
};

// Runs one command on a GIF made of `bytes`; a null comment file removes.
Edit edit(const TempDir& t, const std::string& bytes, const char* comment_file = nullptr) {
  write_file(t / "a.gif", bytes);
  testing::internal::CaptureStdout();
  Edit e;
  e.result = comment_file ? kestrivo::insert_gif_comment(t / "a.gif", comment_file)
                          : kestrivo::delete_gif_comments(t / "a.gif");
  e.out = testing::internal::GetCapturedStdout();
  e.bytes = read_file(t / "a.gif");
  EXPECT_FALSE(file_exists(t / "KESTRIVO.$$$"));
  return e;
}

const std::string k_head87 = kt::gif_header("87a", 32, 16, 0xF2);
const std::string k_head89 = kt::gif_header("89a", 32, 16, 0xF2);

TEST(GifComments, AddPutsTheOnlyCommentAfterTheColourTable) {
  TempDir t;
  write_file(t / "c.txt", "Uploaded to Tavrod BBS\r\n");
  const std::string body = kt::graphic_control() + kt::image(32, 16, 0, kt::pattern(700)) + "\x3B";
  const std::string added = kt::comment("Uploaded to Tavrod BBS\r\n");
  Edit plain = edit(t, k_head87 + body, (t / "c.txt").c_str());
  EXPECT_EQ(0, plain.result);
  EXPECT_EQ("", plain.out);
  EXPECT_EQ(k_head89 + added + body, plain.bytes);

  const std::string commented = kt::comment("old one") + kt::graphic_control() + kt::comment("x") +
                                kt::image(32, 16, 0, kt::pattern(700)) + kt::comment("last") + "\x3B";
  EXPECT_EQ(k_head89 + added + body, edit(t, k_head89 + commented, (t / "c.txt").c_str()).bytes);
  // A later version stays as it is.
  std::string head90 = kt::gif_header("90z", 32, 16, 0xF2);
  EXPECT_EQ(head90 + added + body, edit(t, head90 + body, (t / "c.txt").c_str()).bytes);
}

TEST(GifComments, CommentFileIsCutIntoSubBlocksPerPiece) {
  TempDir t;
  const std::string gif = k_head89 + "\x3B";
  struct Case {
    size_t size;
    std::string expected;
  } cases[] = {
      {0, std::string("\x21\xFE\x00", 3)},
      {300, kt::comment(kt::pattern(300))},
      {32768, kt::comment(kt::pattern(32768))},
  };
  for (const Case& c : cases) {
    write_file(t / "c.txt", kt::pattern(c.size));
    EXPECT_EQ(k_head89 + c.expected + "\x3B", edit(t, gif, (t / "c.txt").c_str()).bytes) << c.size;
  }
  // 300 bytes: one block of 255, one of 45.
  EXPECT_EQ('\xFF', kt::comment(kt::pattern(300))[2]);
  EXPECT_EQ(45, kt::comment(kt::pattern(300))[3 + 255]);
  // Past 32768 bytes the blocks restart at the piece boundary.
  std::string text = kt::pattern(40000);
  write_file(t / "c.txt", text);
  std::string first = kt::sub_blocks(text.substr(0, 32768));
  first.pop_back();
  std::string expected = "\x21\xFE" + first + kt::sub_blocks(text.substr(32768));
  EXPECT_EQ(k_head89 + expected + "\x3B", edit(t, gif, (t / "c.txt").c_str()).bytes);
}

TEST(GifComments, DeleteCopiesEverythingElseByteForByte) {
  TempDir t;
  const std::string plain_text = kt::extension(0x01, kt::pattern(20));
  const std::string application = kt::extension(0xFF, "NETSCAPE2.0") + std::string("\x21\xFF\x00", 3);
  const std::string images = kt::image(8, 8, 0x80, kt::pattern(600, 1)) + kt::graphic_control() +
                             kt::image(8, 8, 0x87, kt::pattern(2000, 2));
  const std::string after_trailer = std::string("\x3B", 1) + "trailing junk \x21\x2C\0 kept";
  const std::string clean = k_head87 + application + plain_text + images + after_trailer;
  Edit same = edit(t, clean);
  EXPECT_EQ(0, same.result);
  EXPECT_EQ(clean, same.bytes);

  const std::string commented = k_head89 + kt::comment("a") + application + kt::comment(kt::pattern(900)) +
                                plain_text + images + kt::comment("") + after_trailer;
  EXPECT_EQ(k_head89 + application + plain_text + images + after_trailer, edit(t, commented).bytes);
  // Only the header and its colour table: nothing more to copy.
  EXPECT_EQ(k_head87, edit(t, k_head87).bytes);
}

TEST(GifComments, LongChainsAcrossReadsAreCopiedWhole) {
  TempDir t;
  std::string with, without;
  for (size_t i = 0; i < 5; ++i) {
    // Each comment shifts where the sub-blocks meet the ends of the reads.
    std::string img = kt::image(8, 8, 0, kt::pattern(300000 + i * 77, static_cast<uint8_t>(i)));
    with += kt::comment(kt::pattern(i * 131 + 1)) + img;
    without += img;
  }
  EXPECT_EQ(k_head89 + without + "\x3B", edit(t, k_head89 + with + "\x3B").bytes);
}

TEST(GifComments, UnopenableCommentFileIsSkipped) {
  TempDir t;
  testing_support::make_dirs(t / "dir");
  ASSERT_EQ(0, mkfifo((t / "fifo").c_str(), 0600));
  const std::string body = kt::image(32, 16, 0, kt::pattern(70)) + "\x3B";
  for (const std::string& name : {t / "none.txt", t / "dir", t / "fifo"}) {
    Edit e = edit(t, k_head87 + kt::comment("old") + body, name.c_str());
    EXPECT_EQ(0, e.result);
    EXPECT_EQ("Error: Could not open \"" + name + "\": skipping.\n", e.out);
    EXPECT_EQ(k_head89 + body, e.bytes);
  }
}

TEST(GifComments, CutGifIsClosedAndReported) {
  TempDir t;
  const std::string cut = (k_head89 + kt::image(32, 16, 0, kt::pattern(700))).substr(0, 400);
  Edit e = edit(t, cut);
  EXPECT_EQ(0, e.result);
  EXPECT_EQ("Error: Read Error\n", e.out);
  // The cut sub-block's length byte counts the bytes that arrived, and the
  // chain is closed: a second edit changes nothing.
  const size_t second = k_head89.size() + 11 + 256;
  std::string closed = cut + '\0';
  closed[second] = static_cast<char>(cut.size() - second - 1);
  EXPECT_EQ(closed, e.bytes);
  EXPECT_EQ(closed, edit(t, e.bytes).bytes);
}

TEST(GifComments, BadBytesAreDroppedAndReportedOncePerRun) {
  TempDir t;
  const std::string img = kt::image(32, 16, 0, kt::pattern(70));
  Edit e = edit(t, k_head89 + "junk" + img + "\x01\x02" + img + "\x3B");
  EXPECT_EQ(0, e.result);
  EXPECT_EQ("Error: Bad data in GIF stream\nError: Bad data in GIF stream\n", e.out);
  EXPECT_EQ(k_head89 + img + img + "\x3B", e.bytes);
}

TEST(GifComments, HeaderFailuresLeaveTheFileAlone) {
  TempDir t;
  const std::string name = t / "a.gif";
  struct Case {
    std::string bytes;
    std::string out;
  } cases[] = {
      {"PK\x03\x04 this is no GIF at all", "Error: " + name + " is not a GIF file.\n"},
      {"GIF89a\x01", "Error: Read Error\n"},
      {k_head89.substr(0, 13 + 3 * 8 - 1), "Error: Read Error\n"},
  };
  for (const Case& c : cases) {
    Edit e = edit(t, c.bytes);
    EXPECT_EQ(1, e.result);
    EXPECT_EQ(c.out, e.out);
    EXPECT_EQ(c.bytes, e.bytes);
  }
  testing::internal::CaptureStdout();
  EXPECT_EQ(1, kestrivo::delete_gif_comments(t / "missing.gif"));
  EXPECT_EQ("Error: Cannot open " + (t / "missing.gif") + "\n", testing::internal::GetCapturedStdout());
}

TEST(GifComments, TemporaryFileLiesBesideTheGif) {
  TempDir t;
  testing_support::make_dirs(t / "area");
  const std::string gif = k_head89 + kt::comment("c") + "\x3B";
  write_file(t / "area/a.gif", gif);
  chmod((t / "area/a.gif").c_str(), 0640);
  testing::internal::CaptureStdout();
  EXPECT_EQ(0, kestrivo::delete_gif_comments(t / "area/a.gif"));
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(k_head89 + "\x3B", read_file(t / "area/a.gif"));
  struct stat st;
  ASSERT_EQ(0, stat((t / "area/a.gif").c_str(), &st));
  EXPECT_EQ(0640u, st.st_mode & 07777);
  EXPECT_FALSE(file_exists(t / "area/KESTRIVO.$$$"));
  // What has the copy's name already is never touched: edit_files_test.
}

// A sub-block chain cut off: its whole sub-blocks, the bytes of the cut
// one under a length byte that counts them, and a terminator.
std::string closed_chain(const std::string& cut) {
  std::string s;
  size_t pos = 0;
  while (pos < cut.size()) {
    size_t len = static_cast<unsigned char>(cut[pos++]);
    size_t got = std::min(len, cut.size() - pos);
    if (got > 0) {
      s += static_cast<char>(got);
      s += cut.substr(pos, got);
    }
    pos += got;
  }
  return s + '\0';
}

// What removal must give for the small GIF cut at `k`: the complete blocks
// without the comment, then the cut block: as it is when the cut lies
// before its chain, else with its chain closed. A comment cut before its
// label is no longer known as one.
std::string removal_of_cut(const kt::SmallGif& g, size_t k) {
  std::string s = g.bytes.substr(0, g.header_end);
  for (const kt::SmallGif::Block& b : g.blocks) {
    if ((b.is_comment && k >= b.start + 2) || b.start >= k) {
      continue;
    }
    if (k >= b.end || k < b.chain_start) {
      s += g.bytes.substr(b.start, std::min(b.end, k) - b.start);
    } else {
      s += g.bytes.substr(b.start, b.chain_start - b.start) +
           closed_chain(g.bytes.substr(b.chain_start, k - b.chain_start));
    }
  }
  return s;
}

TEST(GifComments, EveryTruncationIsCopiedToItsEnd) {
  TempDir t;
  write_file(t / "c.txt", "new");
  kt::SmallGif g = kt::small_gif();
  std::string head = g.bytes.substr(0, g.header_end);
  for (size_t k = 0; k <= g.bytes.size(); ++k) {
    std::string cut = g.bytes.substr(0, k);
    Edit removed = edit(t, cut);
    Edit added = edit(t, cut, (t / "c.txt").c_str());
    if (k < g.header_end) {
      EXPECT_EQ(1, removed.result) << k;
      EXPECT_EQ(cut, removed.bytes) << k;
      EXPECT_EQ(1, added.result) << k;
      EXPECT_EQ(cut, added.bytes) << k;
      continue;
    }
    std::string expected = removal_of_cut(g, k);
    EXPECT_EQ(0, removed.result) << k;
    EXPECT_EQ(expected, removed.bytes) << k;
    EXPECT_EQ(0, added.result) << k;
    EXPECT_EQ(head + kt::comment("new") + expected.substr(g.header_end), added.bytes) << k;
    EXPECT_EQ(expected, edit(t, removed.bytes).bytes) << k;
  }
}

}  // namespace

// The copy's result must not depend on where the reads of the GIF end:
// every block and every sub-block is put across the end of a read.
TEST(GifComments, ReadsOfAnySizeGiveTheSameCopy) {
  // Many edits, each flushed to disk: where memory holds the files that is free.
  TempDir t(access("/dev/shm", W_OK) == 0 ? std::string("/dev/shm") : testing::TempDir());
  write_file(t / "c.txt", kt::pattern(700));
  const std::string comment_file = t / "c.txt";
  kt::SmallGif g = kt::small_gif();
  const std::string gif = g.bytes.substr(0, g.bytes.size() - 1) + "\x01\x02" +
                          kt::image(8, 8, 0x87, kt::pattern(3000, 3)) + kt::comment(kt::pattern(600)) +
                          kt::extension(0xFF, "NETSCAPE2.0") + "\x3B" + "after the trailer";
  const size_t read_sizes[] = {1, 2, 255, 256, 257, 781, 782};
  for (size_t cut = g.header_end; cut <= gif.size(); cut += cut < 1000 ? 3 : 97) {
    const std::string bytes = gif.substr(0, cut);
    for (const std::string* cf : {static_cast<const std::string*>(nullptr), &comment_file}) {
      write_file(t / "a.gif", bytes);
      testing::internal::CaptureStdout();
      ASSERT_EQ(0, kestrivo::edit_gif_comments(t / "a.gif", cf, 1 << 20));
      const std::string out = testing::internal::GetCapturedStdout();
      const std::string expected = read_file(t / "a.gif");
      for (size_t size : read_sizes) {
        write_file(t / "a.gif", bytes);
        testing::internal::CaptureStdout();
        EXPECT_EQ(0, kestrivo::edit_gif_comments(t / "a.gif", cf, size));
        EXPECT_EQ(out, testing::internal::GetCapturedStdout()) << cut << " " << size;
        EXPECT_EQ(expected, read_file(t / "a.gif")) << cut << " " << size;
      }
    }
  }
}
