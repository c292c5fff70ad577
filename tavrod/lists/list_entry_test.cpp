/*
 * Checks the list reader and writer against each other through files in a temporary directory. The
 * table-driven part writes a list, reads it call by call into one reused record, and flattens each
 * call into a string that holds the return code, the fields and the text the writer would give
 * back, so one comparison covers parsing and writing. Other tests build a record by hand, write it
 * and read the result again, or look at the record directly where the string would hide something,
 * such as unused description slots. The record has to be cleared between reads, since parsing a
 * line sets only the fields it meets.
 */
#include "tavrod/lists/list_entry.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/test_support.h"

namespace {

using testing_support::TempDir;
using testing_support::read_file;
using testing_support::write_file;

// An absent text shows as "-" and an empty one as nothing, so the expected strings tell the two
// apart.
std::string opt(const std::optional<std::string>& text) { return text ? *text : "-"; }

/// One call of list_entry_read: its code and, for an entry or a comment,
/// the fields and the text list_entry_write gives back.
std::string describe(int code, const ListEntry* e) {
  std::string s = std::to_string(code);
  if (code == 0) {
    s += " marked=" + std::to_string(e->marked) + " path=" + opt(e->path) +
         " size=" + std::to_string(e->size) + " date=" + e->date + " name=" + e->name +
         " up=" + opt(e->uploader) + " l0=" + opt(e->lines[0].text) +
         " lines=" + std::to_string(e->line_count);
  }
  // A comment record is rendered from its comment alone, because list_entry_text returns before it
  // looks at the other fields.
  if (code == 0 || code == 1) {
    s += " | " + list_entry_text(e);
  }
  // The path shows whether a malformed line left something behind: "X.ZIP 12 01-02-95" has its
  // path set first and reset when the line ends at the date, so "-" is expected.
  if (code == 3) {
    s += " path=" + opt(e->path);
  }
  return s;
}

std::vector<std::string> read_all(const std::string& path) {
  std::unique_ptr<dos::File> f = dos::open_file(path, "rt", dos::k_share_deny_none);
  EXPECT_TRUE(f != nullptr);
  ListEntry* e = list_entry_new();
  std::vector<std::string> calls;
  // The bound turns a reader that never reaches the end of the list into a failed comparison
  // instead of a test that hangs.
  for (int guard = 0; guard < 1000; ++guard) {
    int code = list_entry_read(e, f.get());
    if (code == -1) {
      break;
    }
    calls.push_back(describe(code, e));
    // Without this, fields from one line would show up in the next: a short entry line sets
    // neither size nor date, and a leftover comment would make list_entry_text write the comment
    // in place of the entry.
    list_entry_clear(e);
  }
  list_entry_free(e);
  return calls;
}

// One file and the strings expected from describe, one for each call before the end of the list; a
// missing or surplus call fails the comparison too.
struct ReadCase {
  const char* what;
  std::string file;
  std::vector<std::string> calls;
};

TEST(ListEntry, ReadsAndWritesEveryShape) {
  // Built by count, because a "\0" literal converted to a string would end at its first NUL and be
  // empty.
  const std::string nul(1, '\0');
  // The second token decides the shape. In "1995.ZIP 1995.ZIP some text" it begins with 1995 and
  // passes as a size, but "some" is no date, so the token becomes the name and the size goes back
  // to 0. With only "text" behind it the line ends at the third token and is malformed. The date
  // field takes 8 characters whatever the token's length: "01-02-1995" becomes "01-02-19", and
  // "3-4-5 A-B" gives "3-4-5 A-", whose three dashes make it no date, so 12 is the name.
  const ReadCase cases[] = {
      {"long shape with uploader",
       "FOO.ZIP 12345 01-02-95 FOO.ZIP 'Some Caller' A test file\r\n",
       {"0 marked=0 path=FOO.ZIP size=12345 date=01-02-95 name=FOO.ZIP up=SOME CALLER "
        "l0=A test file lines=1 | FOO.ZIP 12345 01-02-95 FOO.ZIP 'SOME CALLER' A test file\n"}},
      {"marked short shape", "*BAR.ARJ BAR.ARJ Some text\r\n",
       {"0 marked=1 path=BAR.ARJ size=0 date= name=BAR.ARJ up=- l0=Some text lines=1 | "
        "*BAR.ARJ BAR.ARJ Some text\n"}},
      {"size without a date", "1995.ZIP 1995.ZIP some text\r\n",
       {"0 marked=0 path=1995.ZIP size=0 date= name=1995.ZIP up=- l0=some text lines=1 | "
        "1995.ZIP 1995.ZIP some text\n"}},
      {"size then line end after token 3", "1995.ZIP 1995.ZIP text\r\n", {"3 path=-"}},
      {"short date widened", "X.ZIP 12 1-2-95 X.ZIP\r\n",
       {"0 marked=0 path=X.ZIP size=12 date=01-02-95 name=X.ZIP up=- l0=- lines=1 | "
        "X.ZIP 12 01-02-95 X.ZIP\n"}},
      {"four-digit year cut", "X.ZIP 12 01-02-1995 X.ZIP d\r\n",
       {"0 marked=0 path=X.ZIP size=12 date=01-02-19 name=X.ZIP up=- l0=d lines=1 | "
        "X.ZIP 12 01-02-19 X.ZIP d\n"}},
      {"third dash from the next token", "X.ZIP 12 3-4-5 A-B d\r\n",
       {"0 marked=0 path=X.ZIP size=0 date= name=12 up=- l0=3-4-5 A-B d lines=1 | "
        "X.ZIP 12 3-4-5 A-B d\n"}},
      {"date part over 99", "X.ZIP 12 100-1-95 X.ZIP d\r\n",
       {"0 marked=0 path=X.ZIP size=0 date= name=12 up=- l0=100-1-95 X.ZIP d lines=1 | "
        "X.ZIP 12 100-1-95 X.ZIP d\n"}},
      {"nothing after the date", "X.ZIP 12 01-02-95\r\n", {"3 path=-"}},
      {"path only", "X.ZIP\r\n", {"3 path=-"}},
      {"unclosed quote", "X.ZIP X.ZIP 'unclosed text\r\n",
       {"0 marked=0 path=X.ZIP size=0 date= name=X.ZIP up=- l0='unclosed text lines=1 | "
        "X.ZIP X.ZIP 'unclosed text\n"}},
      {"uploader and nothing behind", "X.ZIP 12 01-02-95 X.ZIP\t'joe'  \r\n",
       {"0 marked=0 path=X.ZIP size=12 date=01-02-95 name=X.ZIP up=JOE l0=- lines=1 | "
        "X.ZIP 12 01-02-95 X.ZIP 'JOE'\n"}},
      {"size over 2 GB", "BIG.ZIP 3000000000 12-31-99 BIG.ZIP big\r\n",
       {"0 marked=0 path=BIG.ZIP size=3000000000 date=12-31-99 name=BIG.ZIP up=- l0=big "
        "lines=1 | BIG.ZIP 3000000000 12-31-99 BIG.ZIP big\n"}},
      {"sizes as the writer writes them", "A 0 1-1-1 A\r\nB -5 1-1-1 B\r\nC 12k 1-1-1 C\r\n",
       {"0 marked=0 path=A size=0 date=01-01-01 name=A up=- l0=- lines=1 | A 0 01-01-01 A\n",
        "0 marked=0 path=B size=-5 date=01-01-01 name=B up=- l0=- lines=1 | B -5 01-01-01 B\n",
        "0 marked=0 path=C size=12 date=01-01-01 name=C up=- l0=- lines=1 | C 12 01-01-01 C\n"}},
      {"a size too large for the field is held at the limit",
       "A 222222222222222222222 1-1-1 A x\r\nB -99999999999999999999k 1-1-1 B\r\n",
       {"0 marked=0 path=A size=9223372036854775807 date=01-01-01 name=A up=- l0=x lines=1 | "
        "A 9223372036854775807 01-01-01 A x\n",
        "0 marked=0 path=B size=-9223372036854775808 date=01-01-01 name=B up=- l0=- lines=1 | "
        "B -9223372036854775808 01-01-01 B\n"}},
      {"a cut name that would read as a size is no entry", "A 0000000000001 x\r\n",
       {"3 path=-"}},
      {"no sizes", "A 0123 1-1-1 d\r\nB +5 1-1-1 d\r\n",
       {"0 marked=0 path=A size=0 date= name=0123 up=- l0=1-1-1 d lines=1 | A 0123 1-1-1 d\n",
        "0 marked=0 path=B size=0 date= name=+5 up=- l0=1-1-1 d lines=1 | B +5 1-1-1 d\n"}},
      {"name cut to 12", "A 1 1-1-1 ABCDEFGHIJKLMNOP x\r\n",
       {"0 marked=0 path=A size=1 date=01-01-01 name=ABCDEFGHIJKL up=- l0=x lines=1 | "
        "A 1 01-01-01 ABCDEFGHIJKL x\n"}},
      {"NUL bytes separate fields like blanks",
       "UTILS.ZIP " + nul + nul + " UTILS.ZIP 'Joe' a" + nul + "b\r\n" + nul + "!x\r\n",
       {"0 marked=0 path=UTILS.ZIP size=0 date= name=UTILS.ZIP up=JOE l0=a" + nul +
        "b lines=2 | UTILS.ZIP UTILS.ZIP 'JOE' a" + nul + "b\n!x\n"}},
      {"comment keeps its text", "   ; header\r\n", {"1 | ; header\n"}},
      {"stray description line", "!x\r\n*!y\r\n", {"2", "2"}},
      {"description lines, cut and marked",
       "A A\r\n  *!x\r\n!>" + std::string(60, 'i') + "\r\n!" + std::string(100, 'd') + "\r\n",
       {"0 marked=0 path=A size=0 date= name=A up=- l0=- lines=4 | A A\n!x\n!>" +
        std::string(45, 'i') + "\n!" + std::string(79, 'd') + "\n"}},
      {"blank line ends an entry", "A A one\r\n!two\r\n\r\nB B three\r\n",
       {"0 marked=0 path=A size=0 date= name=A up=- l0=one lines=2 | A A one\n!two\n",
        "0 marked=0 path=B size=0 date= name=B up=- l0=three lines=1 | B B three\n"}},
      {"Ctrl-Z inside a list is text; at its end it ends it", "A A x\x1ay\r\nB B z\r\n\x1a",
       {"0 marked=0 path=A size=0 date= name=A up=- l0=x\x1ay lines=1 | A A x\x1ay\n",
        "0 marked=0 path=B size=0 date= name=B up=- l0=z lines=1 | B B z\n"}},
      {"a long line is read whole", "A A " + std::string(296, 'x') + "\r\n!" + std::string(300, 'd'),
       {"0 marked=0 path=A size=0 date= name=A up=- l0=" + std::string(296, 'x') +
        " lines=2 | A A " + std::string(296, 'x') + "\n!" + std::string(79, 'd') + "\n"}},
  };
  TempDir t;
  for (const ReadCase& c : cases) {
    write_file(t / "FILES.BBS", c.file);
    EXPECT_EQ(c.calls, read_all(t / "FILES.BBS")) << c.what;
  }
}

// A line of 254 characters is written longer (the widened date, a blank
// behind the uploader) and must read back as the same entry.
TEST(ListEntry, LineWrittenLongerReadsBackWhole) {
  TempDir t;
  // 25 characters of fields and 229 of text make 254. Written back, the date grows by 3 and the
  // blank behind the uploader adds 1, which gives 258.
  const std::string line = "X.ZIP 1 1-2-3 X.ZIP 'joe'" + std::string(229, 't');
  ASSERT_EQ(254u, line.size());
  write_file(t / "FILES.BBS", line + "\r\n");
  std::vector<std::string> first = read_all(t / "FILES.BBS");
  ASSERT_EQ(1u, first.size());
  // The written text starts behind the 3-character separator that describe puts after the fields.
  std::string written = first[0].substr(first[0].find(" | ") + 3);
  EXPECT_EQ("X.ZIP 1 01-02-03 X.ZIP 'JOE' " + std::string(229, 't') + "\n", written);
  write_file(t / "FILES.BBS", written);
  EXPECT_EQ(first, read_all(t / "FILES.BBS"));
}

// A list with no line end at all is read in bounded pieces: every byte
// arrives in some entry, and memory stays bounded by the piece.
TEST(ListEntry, LineWithoutEndIsReadInBoundedPieces) {
  TempDir t;
  write_file(t / "FILES.BBS", std::string(3 * 65536 + 100, 'A'));
  std::vector<std::string> calls = read_all(t / "FILES.BBS");
  // Three pieces of 65536 bytes and a rest of 100 make four calls. A piece without a blank is a
  // single token that reaches the end of its line, so it counts as malformed.
  ASSERT_EQ(4u, calls.size());
  for (const std::string& c : calls) {
    // An entry's string can hold its bytes twice, once in the fields and once in the written text;
    // the 200 leaves room for the labels.
    EXPECT_LE(c.size(), 2 * 65536u + 200) << c.substr(0, 40);
  }
}

// The format is ambiguous for some entries: a name that reads as a size
// (4DOS.ZIP is a size of 4) makes the next field a date or the line
// malformed, and a description that begins with a quoted word reads as an
// uploader. Such an entry line ends in a blank, or its description follows
// as information lines, so that it reads back as the same entry.
TEST(ListEntry, AmbiguousEntriesAreWrittenToReadBack) {
  // "4DOS.ZIP" passes as the size 4, so "P 4DOS.ZIP 'JOE'" ends at its third token and is
  // malformed. A blank behind it lets the reader go on, find no date in 'JOE' and fall back to the
  // name. A real date in that place would be accepted, so there the text has to leave the entry
  // line.
  struct Case {
    const char* what;
    const char* name;
    const char* uploader;
    const char* text;
    std::string written;
  } cases[] = {
      {"uploader last", "4DOS.ZIP", "joe", nullptr, "P 4DOS.ZIP 'JOE' \n"},
      {"a date at the start of the description", "4DOS.ZIP", nullptr, "12-25-95 New version",
       "P 4DOS.ZIP\n!>12-25-95 New version\n!old\n"},
      {"one word of description", "1995.ZIP", nullptr, "word", "P 1995.ZIP word \n!old\n"},
      {"a quoted word at the start", "X.ZIP", nullptr, "'Doom' clone",
       "P X.ZIP\n!>'Doom' clone\n!old\n"},
      {"nothing ambiguous", "1995.ZIP", "joe", "two words", "P 1995.ZIP 'JOE' two words\n!old\n"},
  };
  TempDir t;
  for (const Case& c : cases) {
    ListEntry* e = list_entry_new();
    e->path = "P";
    std::strcpy(e->name, c.name);
    if (c.uploader != nullptr) {
      e->uploader = c.uploader;
    }
    if (c.text != nullptr) {
      e->lines[0].text = c.text;
      // An ordinary line of the entry's own shows that a moved description goes in front of the
      // existing lines.
      e->lines[1].text = "old";
      e->lines[1].kind = 1;
    }
    e->line_count = c.text != nullptr ? 2 : 1;
    std::string written = list_entry_text(e);
    EXPECT_EQ(c.written, written) << c.what;
    write_file(t / "FILES.BBS", written);
    std::vector<std::string> back = read_all(t / "FILES.BBS");
    ASSERT_EQ(1u, back.size()) << c.what;
    EXPECT_EQ(written, back[0].substr(back[0].find(" | ") + 3)) << c.what;
    // The blank at the end of the pattern keeps a longer name from matching.
    EXPECT_NE(std::string::npos, back[0].find(std::string(" name=") + c.name + " ")) << c.what;
    list_entry_clear(e);
    list_entry_free(e);
  }
}

TEST(ListEntry, KeepsAtMost255Lines) {
  TempDir t;
  std::string text = "A A first\r\n";
  // Each line's text is its own number, so the slot it lands in can be checked: slot 254 must hold
  // "254".
  for (int i = 1; i <= 300; ++i) {
    text += "!" + std::to_string(i) + "\r\n";
  }
  text += "B B next\r\n";
  write_file(t / "FILES.BBS", text);
  std::unique_ptr<dos::File> f = dos::open_file(t / "FILES.BBS", "rt", dos::k_share_deny_none);
  ListEntry* e = list_entry_new();
  ASSERT_EQ(0, list_entry_read(e, f.get()));
  EXPECT_EQ(255, e->line_count);
  EXPECT_EQ("254", *e->lines[254].text);
  list_entry_clear(e);
  // Slot 0 belongs to the entry line, which leaves room for 254 of the 300 lines. The other 46
  // stay in the list and are reported one by one as stray description lines before the next entry
  // is reached.
  for (int i = 255; i <= 300; ++i) {
    EXPECT_EQ(2, list_entry_read(e, f.get())) << i;
  }
  ASSERT_EQ(0, list_entry_read(e, f.get()));
  EXPECT_STREQ("B", e->name);
  list_entry_clear(e);
  EXPECT_EQ(-1, list_entry_read(e, f.get()));
  list_entry_free(e);
}

TEST(ListEntry, ClearEmptiesEverything) {
  TempDir t;
  write_file(t / "FILES.BBS", "*A 5 1-2-3 A 'me' x\r\n!y\r\n!>z\r\n");
  std::unique_ptr<dos::File> f = dos::open_file(t / "FILES.BBS", "rt", dos::k_share_deny_none);
  ListEntry* e = list_entry_new();
  ASSERT_EQ(0, list_entry_read(e, f.get()));
  list_entry_clear(e);
  ListEntry fresh;
  EXPECT_EQ(fresh.marked, e->marked);
  EXPECT_FALSE(e->path || e->uploader || e->comment);
  EXPECT_EQ(0, e->size);
  // Comparing the whole array also finds bytes left behind the terminating NUL, which a string
  // comparison would miss.
  EXPECT_EQ(0, std::memcmp(fresh.date, e->date, sizeof fresh.date));
  EXPECT_EQ(0, std::memcmp(fresh.name, e->name, sizeof fresh.name));
  // Goes through all the slots, although list_entry_clear itself resets only those below
  // line_count.
  for (const DescLine& line : e->lines) {
    EXPECT_FALSE(line.text);
    EXPECT_EQ(0, line.kind);
  }
  EXPECT_EQ(0, e->line_count);
  list_entry_free(e);
}

TEST(ListEntry, WritesCrLfAndSkipsEmptySlots) {
  TempDir t;
  ListEntry* e = list_entry_new();
  e->path = "C:\\UP\\A.ZIP";
  std::strcpy(e->name, "A.ZIP");
  e->uploader = "mixed Case";
  e->lines[0].text = "first";
  // Slot 1 stays empty and must produce no line; slot 2 keeps the default kind 0 and is therefore
  // written with "!>".
  e->lines[2].text = "info";
  e->line_count = 3;
  {
    // The writer produces bare line feeds; the carriage returns expected below come from the
    // file's text mode. The block ends the file's life before it is read back.
    std::unique_ptr<dos::File> f = dos::open_file(t / "OUT.BBS", "wt", dos::k_share_deny_all);
    EXPECT_EQ(0, list_entry_write(e, f.get()));
    EXPECT_TRUE(f->close());
  }
  EXPECT_EQ("C:\\UP\\A.ZIP A.ZIP 'MIXED CASE' first\r\n!>info\r\n", read_file(t / "OUT.BBS"));
  list_entry_clear(e);
  list_entry_free(e);
}

TEST(ListEntry, NormaliseDate) {
  struct Case {
    const char* in;
    int result;
    const char* out;
  };
  // Parts are read with strtol, so leading blanks are skipped and letters count as 0: "a-b-c"
  // becomes "00-00-00". A part of 100 would need a third digit and is refused.
  const Case cases[] = {
      {"1-2-95", 0, "01-02-95"},  {" 1- 2-9", 0, "01-02-09"}, {"a-b-c", 0, "00-00-00"},
      {"12-31-99", 0, "12-31-99"}, {"1-2", -1, "1-2"},        {"1-2-3-4", -1, "1-2-3-4"},
      {"100-1-1", -1, "100-1-1"}, {"1-1-100", -1, "1-1-100"}, {"", -1, ""},
  };
  for (const Case& c : cases) {
    // Nine bytes, because a rewritten date fills 8 and puts a NUL in the ninth; the zero fill also
    // ends an input that strncpy copies at its full 8 characters.
    char date[9] = {};
    std::strncpy(date, c.in, 8);
    EXPECT_EQ(c.result, normalise_date(date)) << c.in;
    EXPECT_STREQ(c.out, date) << c.in;
  }
}

}  // namespace
