/*
 * Checks that copying list items byte for byte gives the same output as parsing and rebuilding
 * them. Two helpers walk the same file, one writing each item as it was scanned, the other
 * building it from the full record. The first test compares their output over a table of lists and
 * checks which path the first item took. The second steps through one list to check the position
 * after a scan and the record completed later.
 */
#include "tavrod/lists/list_scan.h"

#include <gtest/gtest.h>

#include <memory>

#include "tests/support/test_support.h"

namespace {

using testing_support::TempDir;
using testing_support::read_file;
using testing_support::write_file;

/// The list as the walk writes it in Invisible mode with nothing marked
/// (every item written as it was read), and whether its first item was
/// copied as it stands.
std::string walked_as_read(const std::string& path, bool* first_copied) {
  std::unique_ptr<dos::File> in = dos::open_file(path, "rt", dos::k_share_deny_none);
  std::unique_ptr<dos::File> out = dos::open_file(path + ".out", "wt", dos::k_share_deny_none);
  ListEntry* e = list_entry_new();
  bool first = true;
  bool after_entry = false;
  for (int code; (code = list_entry_scan(e, in.get())) != -1;) {
    // Taken before the write, because completing a record clears as_written.
    if (first) {
      *first_copied = e->read.as_written;
      first = false;
    }
    if (code == 0 || stays_as_read(code, after_entry)) {
      EXPECT_EQ(0, list_entry_write_as_read(e, in.get(), out.get()));
    }
    // Updated after the decision above, which needs the state left by the previous item. Stray
    // lines under an entry keep it true, so a whole run of them is dropped.
    after_entry = next_after_entry(code, after_entry);
    list_entry_clear(e);
  }
  list_entry_free(e);
  EXPECT_TRUE(out->close());
  return read_file(path + ".out");
}

/// The same with every entry parsed and built again by list_entry_write.
std::string walked_and_built(const std::string& path) {
  std::unique_ptr<dos::File> in = dos::open_file(path, "rt", dos::k_share_deny_none);
  std::unique_ptr<dos::File> out = dos::open_file(path + ".out", "wt", dos::k_share_deny_none);
  ListEntry* e = list_entry_new();
  bool after_entry = false;
  for (;;) {
    // Noted before the read: malformed_line_text goes back to this offset, finds the last line
    // that is not blank, and restores the position for the next read.
    off_t start = in->tell();
    int code = list_entry_read(e, in.get());
    if (code == -1) {
      break;
    }
    if (code == 0 || code == 1) {
      list_entry_write(e, out.get());
    } else if (stays_as_read(code, after_entry)) {
      out->write_text(malformed_line_text(in.get(), start));
    }
    after_entry = next_after_entry(code, after_entry);
    list_entry_clear(e);
  }
  list_entry_free(e);
  EXPECT_TRUE(out->close());
  return read_file(path + ".out");
}

// Only what list_entry_write writes back byte for byte is copied; all else
// is parsed and built, and either way the walk writes the same bytes.
TEST(ListScan, CopiesOnlyWhatTheWriterWritesAsItStands) {
  // `copied` is the as_written flag expected of the first item only; later items in `list` may go
  // the other way.
  struct Case {
    const char* what;
    std::string list;
    bool copied;
  };
  const std::string nul(1, '\0');
  // "X 123" is copied although its second token begins with a digit: no space follows the digits,
  // so they count as a name ending the line. The line of 70000 characters exceeds k_line_max, so
  // its first piece has no line end and is not copied.
  const Case cases[] = {
      {"long shape", "FOO.ZIP 12345 01-02-95 FOO.ZIP 'SOME CALLER' A test\r\n!>info\r\n!more\r\n",
       true},
      {"short shape, marked", "*BAR.ARJ BAR.ARJ Some text\r\n", true},
      {"name alone", "BAR.ARJ BAR.ARJ\r\n", true},
      {"digits for a name at the end", "X 123\r\n", true},
      {"size and date, no text", "X.ZIP 12 01-02-95 X.ZIP\r\n", true},
      {"unclosed quote", "X.ZIP X.ZIP 'unclosed text\r\n", true},
      {"trailing blanks, NUL and Ctrl-Z in the text", "A A t" + nul + "\x1a  \r\nB B z\r\n\x1a", true},
      {"comment", ";header\r\n", true},
      {"two spaces", "X.ZIP  X.ZIP text\r\n", false},
      {"a tab", "X.ZIP\tX.ZIP text\r\n", false},
      {"a blank before the line", " X.ZIP X.ZIP text\r\n", false},
      {"a blank before the comment", "  ;header\r\n", false},
      {"a date to widen", "X.ZIP 12 1-2-95 X.ZIP\r\n", false},
      {"a size to shorten", "X.ZIP 12k 01-02-95 X.ZIP\r\n", false},
      {"no size", "A 0123 1-1-1 d\r\n", false},
      {"a negative size", "A -5 01-01-01 A\r\n", true},
      {"minus zero is a name", "A -0 01-01-01 A\r\n", false},
      {"lower case uploader", "X.ZIP X.ZIP 'joe' text\r\n", false},
      {"text right after the uploader", "X.ZIP X.ZIP 'JOE'text\r\n", false},
      {"a blank after the uploader", "X.ZIP X.ZIP 'JOE' \r\n", false},
      {"a name of 13", "X.ZIP ABCDEFGHIJKLM text\r\n", false},
      {"a line feed alone", "X.ZIP X.ZIP text\n", false},
      {"no line end", "X.ZIP X.ZIP text", false},
      {"a CR before CR LF", "X.ZIP X.ZIP text\r\r\n", true},
      {"a description line cut", "A A x\r\n!" + std::string(80, 'd') + "\r\n", false},
      {"an information line cut", "A A x\r\n!>" + std::string(46, 'i') + "\r\n", false},
      {"description lines at their bounds",
       "A A x\r\n!" + std::string(79, 'd') + "\r\n!>" + std::string(45, 'i') + "\r\n", true},
      {"a marked description line", "A A x\r\n*!y\r\n", false},
      {"a description line after a blank", "A A x\r\n  !y\r\n", false},
      {"more than 254 description lines",
       "A A x\r\n" + [] {
         std::string lines;
         // The entry takes "!0" to "!253"; "!254" to "!299" come back as 46 stray items below an
         // entry, and both walks drop them.
         for (int i = 0; i < 300; ++i) {
           lines += "!" + std::to_string(i) + "\r\n";
         }
         return lines;
       }() + "B B y\r\n",
       true},
      {"blank lines and a stray line between", "A A x\r\n\r\n \t\r\n!stray\r\nB B y\r\n", true},
      {"malformed lines", "LONE\r\nX 12 01-02-95\nLAST", false},
      {"a line over the line bound", "A A " + std::string(70000, 'x') + "\r\n", false},
  };
  TempDir t;
  for (const Case& c : cases) {
    write_file(t / "FILES.BBS", c.list);
    // Starts as the opposite of the expected value, so a walk that never sets it fails the check
    // below.
    bool copied = !c.copied;
    EXPECT_EQ(walked_and_built(t / "FILES.BBS"), walked_as_read(t / "FILES.BBS", &copied))
        << c.what;
    EXPECT_EQ(c.copied, copied) << c.what;
  }
}

// The scan reads one line ahead without stepping back: the list's position
// is the start of the line that ended the entry, and a record completed
// after the scan is the record list_entry_read fills.
TEST(ListScan, LooksOneLineAheadAndCompletesTheRecord) {
  TempDir t;
  const std::string list = "A 5 01-02-03 A 'ME' x\r\n!y\r\n!>z\r\n;c\r\nB B\r\n";
  write_file(t / "FILES.BBS", list);
  std::unique_ptr<dos::File> scanned = dos::open_file(t / "FILES.BBS", "rt", 64);
  std::unique_ptr<dos::File> read = dos::open_file(t / "FILES.BBS", "rt", 64);
  ListEntry* a = list_entry_new();
  ListEntry* b = list_entry_new();
  ASSERT_EQ(0, list_entry_scan(a, scanned.get()));
  EXPECT_TRUE(a->read.as_written);
  // With line ends, the entry line takes 23 bytes, "!y" 4 and "!>z" 5, so the comment begins at
  // offset 32.
  EXPECT_EQ(static_cast<off_t>(list.find(";c")), scanned->tell());
  EXPECT_FALSE(a->path);
  // Must come before the next scan of this file: it parses bytes still held in the buffer, and a
  // new scan releases that hold.
  list_entry_complete(a, scanned.get());
  ASSERT_EQ(0, list_entry_read(b, read.get()));
  EXPECT_EQ(list_entry_text(b), list_entry_text(a));
  EXPECT_EQ(*b->path, *a->path);
  EXPECT_EQ(3, a->line_count);
  list_entry_clear(a);
  list_entry_clear(b);
  EXPECT_EQ(1, list_entry_scan(a, scanned.get()));
  list_entry_complete(a, scanned.get());
  EXPECT_EQ("c", *a->comment);
  list_entry_clear(a);
  // The list ends while the scan still looks for description lines; the entry is returned as 0 and
  // the next call reports the end.
  EXPECT_EQ(0, list_entry_scan(a, scanned.get()));
  list_entry_clear(a);
  EXPECT_EQ(-1, list_entry_scan(a, scanned.get()));
  list_entry_free(a);
  list_entry_free(b);
}

}  // namespace
