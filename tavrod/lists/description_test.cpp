/*
 * Writes small description files into temporary directories, imports them and compares the
 * resulting entry lines with the expected ones. The import helper does the real call on an entry
 * that already holds an old line, so leftovers and unwanted changes both show; import_text wraps
 * it for a single FILE_ID.DIZ. The tests then cover wrapping and carry-over, the limit of 254
 * lines, long lines read in parts, and which of the two files is taken.
 */
#include "tavrod/lists/description.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/support/test_support.h"

namespace {

using testing_support::TempDir;
using testing_support::make_dirs;
using testing_support::write_file;
using Lines = std::vector<std::string>;

/// Imports from `dir` into an entry that had an old description; the
/// produced lines, or {"unchanged"} when nothing was imported.
Lines import(const std::string& dir) {
  ListEntry* e = list_entry_new();
  e->lines[0].text = "old";
  e->lines[0].kind = 1;
  e->line_count = 1;
  Lines out;
  if (import_description(dir, e) != 0) {
    // A refused import must leave the entry as it was; "changed" matches no expected result, so it
    // fails the comparing test.
    out.push_back(e->line_count == 1 && *e->lines[0].text == "old" ? "unchanged" : "changed");
  } else {
    for (int i = 0; i < e->line_count; ++i) {
      EXPECT_EQ(0, e->lines[static_cast<size_t>(i)].kind);
      out.push_back(*e->lines[static_cast<size_t>(i)].text);
    }
    // The lines past the count must hold no text at all, which the reset at the start of an import
    // ensures.
    for (int i = e->line_count; i < k_max_desc_lines; ++i) {
      EXPECT_FALSE(e->lines[static_cast<size_t>(i)].text);
    }
  }
  list_entry_clear(e);
  list_entry_free(e);
  return out;
}

Lines import_text(const std::string& text) {
  TempDir t;
  write_file(t / "FILE_ID.DIZ", text);
  return import(t.path);
}

TEST(Description, WrapsAndCarries) {
  const std::string s45(45, 'a');
  // 60 characters: the cut falls on the blank at index 40, the blank is dropped and the 19 c's are
  // carried over.
  const std::string blank40 = std::string(40, 'b') + " " + std::string(19, 'c');
  struct Case {
    const char* what;
    std::string text;
    Lines lines;
  };
  // A carry-over is joined to the next line with one blank: 46 characters give a piece of 45 and
  // the carry "z", and "next" then makes "z next". An empty line after it still adds the blank,
  // hence "z ". The search for a blank stops at index 1, so one at index 0 is kept and the cut
  // falls at 45. The control case passes its length of 13, because the NUL would otherwise end the
  // literal.
  const Case cases[] = {
      {"three short lines", "one\r\ntwo\r\nthree\r\n", {"one", "two", "three"}},
      {"empty file", "", {}},
      {"exactly 45", s45 + "\r\n", {s45}},
      {"46 without blanks carries one", s45 + "z\r\nnext\r\n", {s45, "z next"}},
      {"last blank at 40", blank40 + "\r\n", {std::string(40, 'b'), std::string(19, 'c')}},
      {"empty line", "a\r\n\r\nb\r\n", {"a", "", "b"}},
      {"empty line after a carry", s45 + "z\r\n\r\n", {s45, "z "}},
      {"blank at 0 is no place to cut", " " + std::string(50, 'q') + "\r\n",
       {" " + std::string(44, 'q'), std::string(6, 'q')}},
      {"tab kept, control bytes blanked", std::string("a\tb\0c\rd\x1b[1m\r\n", 13),
       {"a\tb c d [1m"}},
      {"Ctrl-Z ends the text", "text\r\n\x1aSAUCE00 record", {"text"}},
      {"bare line feeds", "one\ntwo\n", {"one", "two"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.lines, import_text(c.text)) << c.what;
  }
}

TEST(Description, StopsAt254Lines) {
  std::string text;
  // Each short line makes one piece, so of 0 to 299 the last one kept is "253".
  for (int i = 0; i < 300; ++i) {
    text += std::to_string(i) + "\r\n";
  }
  Lines lines = import_text(text);
  ASSERT_EQ(254u, lines.size());
  EXPECT_EQ("253", lines.back());
}

TEST(Description, LongLinesWithoutBlanksLoseNothing) {
  // Every line adds 254 characters and a piece takes 45: the carry-over
  // would outgrow any fixed buffer.
  std::string text, all;
  for (int i = 0; i < 20; ++i) {
    std::string line(254, static_cast<char>('a' + i));
    text += line + "\r\n";
    all += line;
  }
  Lines lines = import_text(text);
  std::string joined;
  for (const std::string& line : lines) {
    EXPECT_LE(line.size(), 45u);
    for (char c : line) {
      // Blanks are left out of the comparison: the one put between two joined lines may stay in a
      // piece or be dropped at a cut.
      if (c != ' ') {
        joined += c;
      }
    }
  }
  EXPECT_EQ(all, joined);
}

TEST(Description, ALineLongerThanOneReadKeepsItsWords) {
  // One paragraph without a line end in it, as many FILE_ID.DIZ are: it is
  // read in parts, which must join without a blank between them.
  std::string paragraph;
  for (int i = 0; i < 12; ++i) {
    paragraph += "The quick brown fox jumps over the lazy dog number " + std::to_string(i) + ". ";
  }
  paragraph.pop_back();
  for (const char* end : {"\r\n", ""}) {
    Lines lines = import_text(paragraph + end);
    std::string joined;
    for (const std::string& line : lines) {
      EXPECT_LE(line.size(), 45u);
      // No word is longer than 45, so every cut drops exactly one blank, and joining with one
      // blank restores the paragraph. A blank put in between two read parts would show here.
      joined += (joined.empty() ? "" : " ") + line;
    }
    EXPECT_EQ(paragraph, joined);
  }
}

TEST(Description, WhichFileIsTaken) {
  {
    TempDir t;
    EXPECT_EQ(Lines{"unchanged"}, import(t.path));
    write_file(t / "DESC.SDI", "sdi\r\n");
    EXPECT_EQ(Lines{"sdi"}, import(t.path));
    write_file(t / "FILE_ID.DIZ", "diz\r\n");
    // With both files present FILE_ID.DIZ wins, as it is tried first.
    EXPECT_EQ(Lines{"diz"}, import(t.path));
  }
  {
    TempDir t;
    write_file(t / "file_id.diz", "lower case\r\n");
    EXPECT_EQ(Lines{"lower case"}, import(t.path));
  }
  {
    // A link out of the archive or a directory is no description.
    TempDir t;
    TempDir outside;
    write_file(outside / "secret", "secret\r\n");
    ASSERT_EQ(0, symlink((outside / "secret").c_str(), (t / "FILE_ID.DIZ").c_str()));
    EXPECT_EQ(Lines{"unchanged"}, import(t.path));
    make_dirs(t / "DESC.SDI");
    EXPECT_EQ(Lines{"unchanged"}, import(t.path));
  }
  {
    TempDir t;
    // A refused FILE_ID.DIZ counts as missing, so DESC.SDI is still tried.
    ASSERT_EQ(0, symlink("/etc/passwd", (t / "FILE_ID.DIZ").c_str()));
    write_file(t / "DESC.SDI", "sdi\r\n");
    EXPECT_EQ(Lines{"sdi"}, import(t.path));
  }
}

}  // namespace
