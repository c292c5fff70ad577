// Lines read in place: views into the read buffer, one line given back,
// bytes held across refills, a read limit, reads at an offset, and bytes
// written as they are.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tavrod/dos/file.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::TempDir;
using testing_support::read_file;
using testing_support::write_file;

std::unique_ptr<dos::File> reader(const std::string& path, dos::CtrlZ rule) {
  std::unique_ptr<dos::File> f = dos::open_file(path, "rt", dos::k_share_deny_none);
  EXPECT_TRUE(f != nullptr);
  f->set_ctrl_z(rule);
  return f;
}

/// Every view of the file: its text, "+" when a line end followed, and
/// where it began and ended.
std::vector<std::string> views(dos::File* f, size_t max) {
  std::vector<std::string> out;
  dos::LineView v;
  while (f->next_line(&v, max)) {
    out.push_back(std::string(f->bytes_at(v.start), v.length) + (v.newline ? "+" : "") + " " +
                  std::to_string(v.start) + "-" + std::to_string(v.end));
  }
  return out;
}

TEST(FileLines, ViewsFollowTheTextRules) {
  struct Case {
    const char* what;
    std::string bytes;
    dos::CtrlZ rule;
    // The bound counts a line end as one character. With 4, "abc" and its CR LF fit in one view,
    // but "abcd" uses the bound up, so its CR LF follows as an empty view, 9-11.
    size_t max;
    std::vector<std::string> views;
  };
  // Offsets count raw bytes, so a view ends where the next begins and takes in the line end that
  // its text leaves out: "ab" has length 2 but runs 0-4. A Ctrl-Z that ends the text is counted
  // too: in the second case c sits at 4, the Ctrl-Z at 5, and the view ends at 6.
  const Case cases[] = {
      {"CR LF, LF, a CR inside, no end", "ab\r\ncd\ne\rf\r\ng", dos::CtrlZ::LastByteOnly, 254,
       {"ab+ 0-4", "cd+ 4-7", "e\rf+ 7-12", "g 12-13"}},
      {"Ctrl-Z as the last byte ends the text", "ab\r\nc\x1a", dos::CtrlZ::LastByteOnly, 254,
       {"ab+ 0-4", "c 4-6"}},
      {"Ctrl-Z inside is text", "a\x1a\r\nb", dos::CtrlZ::LastByteOnly, 254,
       {"a\x1a+ 0-4", "b 4-5"}},
      {"Ctrl-Z ends a text that is only read", "a\r\nb\x1a\r\nc", dos::CtrlZ::EndsText, 254,
       {"a+ 0-3", "b 3-5"}},
      {"a CR LF is one character at the bound", "abc\r\nabcd\r\n", dos::CtrlZ::EndsText, 4,
       {"abc+ 0-5", "abcd 5-9", "+ 9-11"}},
      {"a long line in pieces", "abcdefghij\n", dos::CtrlZ::EndsText, 4,
       {"abcd 0-4", "efgh 4-8", "ij+ 8-11"}},
  };
  TempDir t;
  for (const Case& c : cases) {
    write_file(t / "a.txt", c.bytes);
    std::unique_ptr<dos::File> f = reader(t / "a.txt", c.rule);
    EXPECT_EQ(c.views, views(f.get(), c.max)) << c.what;
  }
}

TEST(FileLines, AGivenBackLineComesAgainWithoutARead) {
  TempDir t;
  write_file(t / "a.txt", "one\r\ntwo\r\nthree");
  std::unique_ptr<dos::File> f = reader(t / "a.txt", dos::CtrlZ::LastByteOnly);
  dos::LineView first, second, again;
  ASSERT_TRUE(f->next_line(&first, 254));
  ASSERT_TRUE(f->next_line(&second, 254));
  // The lines lie at 0-5, 5-10 and 10-15, so giving back "two" moves the position from 10 to 5.
  f->unread_line(second);
  EXPECT_EQ(second.start, f->tell());
  ASSERT_TRUE(f->next_line(&again, 254));
  EXPECT_EQ(second.start, again.start);
  EXPECT_EQ(second.end, again.end);
  EXPECT_EQ("two", std::string(f->bytes_at(again.start), again.length));
  // Given back at the end of the file, the last line still ends it.
  ASSERT_TRUE(f->next_line(&again, 254));
  f->unread_line(again);
  ASSERT_TRUE(f->next_line(&again, 254));
  EXPECT_EQ("three", std::string(f->bytes_at(again.start), again.length));
  EXPECT_FALSE(f->next_line(&again, 254));
}

TEST(FileLines, HeldBytesStayReadableAcrossRefills) {
  TempDir t;
  std::string text;
  for (int i = 0; i < 20000; ++i) {
    text += "line " + std::to_string(i) + "\r\n";
  }
  write_file(t / "a.txt", text);
  std::unique_ptr<dos::File> f = reader(t / "a.txt", dos::CtrlZ::LastByteOnly);
  dos::LineView v;
  ASSERT_TRUE(f->next_line(&v, 254));
  ASSERT_TRUE(f->next_line(&v, 254));
  off_t held = v.start;
  f->hold(held);
  int lines = 0;
  while (f->next_line(&v, 254)) {
    ++lines;
  }
  EXPECT_EQ(19998, lines);
  // All that was held is still there, in one piece.
  EXPECT_EQ(text.substr(static_cast<size_t>(held)),
            std::string(f->bytes_at(held), text.size() - static_cast<size_t>(held)));
}

TEST(FileLines, ALimitEndsTheFileForReadsAndReadsAtAnOffset) {
  TempDir t;
  write_file(t / "a.txt", "ab\r\ncd\x1a\r\nef\r\n");
  std::unique_ptr<dos::File> f = reader(t / "a.txt", dos::CtrlZ::LastByteOnly);
  // A Ctrl-Z before the limit is not the file's last byte: it is text.
  f->set_read_limit(7);
  EXPECT_EQ((std::vector<std::string>{"ab+ 0-4", "cd\x1a 4-7"}), views(f.get(), 254));
  char bytes[16] = {};
  // Asked for 16 bytes from offset 4, the read stops at the limit with 3 and leaves the position
  // alone.
  EXPECT_EQ(3u, f->read_at(4, bytes, sizeof bytes));
  EXPECT_EQ("cd\x1a", std::string(bytes, 3));
  EXPECT_EQ(7, f->tell());
  std::unique_ptr<dos::File> other = f->second_reader();
  ASSERT_TRUE(other != nullptr);
  // A limit of -1 means none: the line at 9 lies past the first reader's 7 and can still be read.
  // The two readers keep separate positions.
  other->set_read_limit(-1);
  other->seek(9);
  dos::LineView v;
  ASSERT_TRUE(other->next_line(&v, 254));
  EXPECT_EQ("ef", std::string(other->bytes_at(v.start), v.length));
  EXPECT_EQ(7, f->tell());
}

TEST(FileLines, BufferedBytesAreTakenAndBytesWrittenAsTheyAre) {
  TempDir t;
  write_file(t / "a.txt", "ab\r\ncd\r\n");
  std::unique_ptr<dos::File> f = reader(t / "a.txt", dos::CtrlZ::LastByteOnly);
  dos::LineView v;
  ASSERT_TRUE(f->next_line(&v, 254));
  const char* data = nullptr;
  // The bytes left in the buffer are raw, CR included. Skipping them moves the position to 8, the
  // file's size, so no line follows.
  ASSERT_EQ(4u, f->buffered(&data));
  EXPECT_EQ("cd\r\n", std::string(data, 4));
  f->skip_buffered(4);
  EXPECT_EQ(8, f->tell());
  EXPECT_FALSE(f->next_line(&v, 254));

  std::unique_ptr<dos::File> out = dos::open_file(t / "b.txt", "wt", dos::k_share_deny_none);
  const std::string large(200000, 'x');
  EXPECT_TRUE(out->write_text("a\n"));
  // In one text-mode file write_text turns LF into CR LF while write_raw leaves its bytes alone;
  // translated, "b\r\n" would gain a second CR. The 200000 bytes between the short writes check
  // that the order holds.
  EXPECT_TRUE(out->write_raw("b\r\n", 3));
  EXPECT_TRUE(out->write_raw(large.data(), large.size()));
  EXPECT_TRUE(out->write_text("c\n"));
  EXPECT_TRUE(out->close());
  EXPECT_EQ("a\r\nb\r\n" + large + "c\r\n", read_file(t / "b.txt"));
}

}  // namespace
