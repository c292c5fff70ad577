#include "tavrod/lists/sort_notes.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tavrod/dos/file.h"
#include "tavrod/lists/list_scan.h"
#include "tavrod/lists/sort.h"
#include "tavrod/lists/sort_scan.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::TempDir;
using testing_support::read_file;
using testing_support::write_file;

/// A new list written from `from` as the walk writes it, with notes: an
/// entry whose text holds "CHANGED" is parsed and built as a processed
/// upload's is, every other item goes through as it was read. `tail`
/// follows, as lines a BBS appended during the walk are carried. The new
/// list stays open in `*out`.
SortNotes walk_noting(const std::string& from, const std::string& to, const std::string& tail,
                      std::unique_ptr<dos::File>* out) {
  std::unique_ptr<dos::File> in = dos::open_file(from, "rt", dos::k_share_deny_none);
  *out = dos::open_file(to, "wt", dos::k_share_deny_none);
  EXPECT_TRUE(in && *out);
  SortNotes notes;
  sort_notes_start(&notes, in->size());
  ListEntry* entry = list_entry_new();
  for (;;) {
    int code = list_entry_scan(entry, in.get());
    if (code == -1) {
      break;
    }
    off_t at = (*out)->tell();
    bool changed = false;
    if (code == 0) {
      const ItemInList& item = entry->read;
      std::string line(in->bytes_at(item.first.start), item.first.length);
      changed = line.find("CHANGED") != std::string::npos;
    }
    if (changed) {
      list_entry_complete(entry, in.get());
      entry->uploader = "SYSOP";
      list_entry_write(entry, out->get());
    } else {
      list_entry_write_as_read(entry, in.get(), out->get());
      if (code == 0) {
        sort_note_entry(&notes, entry, *in, at);
      }
    }
    list_entry_clear(entry);
  }
  list_entry_free(entry);
  (*out)->write_raw(tail.data(), tail.size());
  EXPECT_TRUE((*out)->flush());
  return notes;
}

struct Keys {
  std::vector<SortKey> keys;
  std::string heads;  // the comment lines and lines that are no entry, as written
  bool from_notes = false;
};

/// The keys the sort makes of `list`, from the notes when they are given.
Keys keys_of(const std::string& list, SortNotes* notes, const std::string& heads_path) {
  std::unique_ptr<dos::File> in = dos::open_file(list, "rt", dos::k_share_deny_none);
  std::unique_ptr<dos::File> heads = dos::open_file(heads_path, "wt", dos::k_share_deny_none);
  Keys k;
  if (notes != nullptr) {
    std::vector<off_t> at;
    k.from_notes = collect_noted_keys(in.get(), in->size(), notes, &k.keys, &at);
    if (k.from_notes) {
      write_heads(in.get(), at, heads.get());
    }
  } else {
    EXPECT_TRUE(collect_keys(in.get(), -1, heads.get(), &k.keys));
  }
  EXPECT_TRUE(heads->close());
  k.heads = read_file(heads_path);
  return k;
}

void expect_same_keys(const Keys& want, const Keys& got, const char* what) {
  ASSERT_EQ(want.keys.size(), got.keys.size()) << what;
  for (size_t i = 0; i < want.keys.size(); ++i) {
    const SortKey& a = want.keys[i];
    const SortKey& b = got.keys[i];
    ASSERT_TRUE(a.name_high == b.name_high && a.name_low == b.name_low &&
                a.length == b.length && a.position == b.position)
        << what << ": key " << i << " at " << a.position << " / " << b.position;
  }
  EXPECT_EQ(want.heads, got.heads) << what;
}

// The keys noted while a list is written are the keys a scan of the new
// list makes: entries copied, entries rebuilt between them, comments,
// malformed and blank lines, stray description lines, and carried lines
// (one of which continues the last entry).
TEST(SortNotes, GiveTheKeysTheListGives) {
  // Long enough that what is written otherwise is a small part of it.
  const std::string some =
      "B.ZIP 1 01-02-95 B.ZIP b\r\n!b1\r\nA.ZIP 2 01-02-95 A.ZIP a\r\n!>a1\r\n!a2\r\n"
      "C.ZIP 3 01-02-95 C.ZIP c\r\nD.ZIP 4 01-02-95 D.ZIP d\r\nE.ZIP 5 01-02-95 E.ZIP e\r\n"
      "F.ZIP 6 01-02-95 F.ZIP f\r\n!f1\r\nG.ZIP 7 01-02-95 G.ZIP g\r\n";
  const std::string entries = some + some + some + some;
  struct Case {
    const char* what;
    std::string list;
    std::string tail;
    bool from_notes;
  };
  const Case cases[] = {
      {"every entry copied", entries, "", true},
      {"comments, malformed, blank and stray lines between",
       ";head\r\n" + entries + "\r\n\r\n  LONE line\r\n!stray\r\nH.ZIP H.ZIP h\r\n;tail\r\n" +
           entries,
       "", true},
      {"entries rebuilt between copied ones",
       entries + "X.ZIP X.ZIP CHANGED x\r\n!x1\r\n" + entries + "Y.ZIP 5 1-2-95 Y.ZIP CHANGED\r\n" +
           entries,
       "", true},
      {"carried lines continue the last entry", entries, "!carried\r\nZ.ZIP Z.ZIP z\r\n", true},
      {"carried lines begin with a comment", entries, ";late\r\n  \r\nQ Q q\r\n", true},
      {"the last entry rebuilt", entries + "X.ZIP X.ZIP CHANGED\r\n", "", true},
      {"a line feed alone and a widened date are read again",
       entries + "L.ZIP L.ZIP lf\n!l1\n" + "W.ZIP 12 1-2-95 W.ZIP w\r\n" + entries, "", true},
      {"most of the list rebuilt: scanned whole", "A A CHANGED\r\nB B CHANGED\r\nC C c\r\n", "",
       false},
      {"nothing but comments", ";one\r\n;two\r\n", "", false},
  };
  for (const Case& c : cases) {
    TempDir t;
    write_file(t / "OLD.BBS", c.list);
    std::unique_ptr<dos::File> out;
    SortNotes notes = walk_noting(t / "OLD.BBS", t / "NEW.BBS", c.tail, &out);
    Keys want = keys_of(t / "NEW.BBS", nullptr, t / "HEADS1");
    Keys got = keys_of(t / "NEW.BBS", &notes, t / "HEADS2");
    EXPECT_EQ(c.from_notes, got.from_notes) << c.what;
    if (got.from_notes) {
      expect_same_keys(want, got, c.what);
    }
  }
}

// Notes that do not fit the list (it is shorter than they say, or the
// sort asks for less of it) are not used, and the sort still gives what
// the list gives.
TEST(SortNotes, ThatDoNotFitAreNotUsed) {
  TempDir t;
  std::string list;
  for (int i = 0; i < 300; ++i) {
    std::string name = "N" + std::to_string(i * 7919 % 300) + ".ZIP";
    list += name + " 1 01-02-95 " + name + " n\r\n!d\r\n";
  }
  write_file(t / "OLD.BBS", list);
  std::unique_ptr<dos::File> out;
  SortNotes notes = walk_noting(t / "OLD.BBS", t / "NEW.BBS", "", &out);
  std::unique_ptr<dos::File> in = dos::open_file(t / "NEW.BBS", "rt", dos::k_share_deny_none);
  std::vector<SortKey> keys;
  std::vector<off_t> heads;
  SortNotes copy = notes;
  EXPECT_TRUE(collect_noted_keys(in.get(), in->size(), &copy, &keys, &heads));
  copy = notes;
  EXPECT_FALSE(collect_noted_keys(in.get(), in->size() - 10, &copy, &keys, &heads));

  ASSERT_EQ(0, sort_file_list(t / "NEW.BBS", t / "PLAIN", 2));
  ASSERT_EQ(0, sort_written_list(t / "NEW.BBS", *out, &notes, t / "NOTED", 2, 200));
  ASSERT_EQ(0, sort_file_list(t / "NEW.BBS", t / "PLAIN200", 2, 200));
  EXPECT_EQ(read_file(t / "PLAIN200"), read_file(t / "NOTED"));

  // Another file under the list's name: its own keys are made.
  SortNotes again = walk_noting(t / "OLD.BBS", t / "NEW.BBS", "", &out);
  write_file(t / "OTHER.BBS", "Z Z z\r\nA A a\r\n");
  ASSERT_EQ(0, sort_written_list(t / "OTHER.BBS", *out, &again, t / "NOTED", 0, -1));
  EXPECT_EQ("A A a\r\nZ Z z\r\n", read_file(t / "NOTED"));
}

// A long list, written with rebuilt entries and carried lines, sorted in
// small windows in every mode: the notes give what the list alone gives.
TEST(SortNotes, LongListsSortAsWithoutThem) {
  std::mt19937 rng(5);
  const char letters[] = "AaBbCc_-";
  std::string list;
  for (int i = 0; i < 20000; ++i) {
    std::string name;
    for (unsigned n = 1 + rng() % 3; n > 0; --n) {
      name += letters[rng() % 8];
    }
    name += rng() % 5 == 0 ? ".zip" : ".ZIP";
    switch (rng() % 40) {
      case 0:
        list += ";comment " + std::to_string(i) + "\r\n";
        break;
      case 1:
        list += name + " " + name + " CHANGED " + std::to_string(i) + "\r\n!d\r\n";
        break;
      case 2:
        list += name + " " + name + " line feed alone\n!desc\n";
        break;
      default:
        list += name + " 7 01-02-95 " + name + " n" + std::to_string(i) + "\r\n!>info\r\n";
    }
  }
  TempDir t;
  write_file(t / "OLD.BBS", list);
  for (int mode = 0; mode <= 2; ++mode) {
    std::unique_ptr<dos::File> out;
    const std::string late = "!late\r\nzz.ZIP zz.ZIP late\r\n";
    SortNotes notes = walk_noting(t / "OLD.BBS", t / "NEW.BBS", late, &out);
    SortNotes copy = notes;
    std::unique_ptr<dos::File> in = dos::open_file(t / "NEW.BBS", "rt", dos::k_share_deny_none);
    std::vector<SortKey> keys;
    std::vector<off_t> heads;
    ASSERT_TRUE(collect_noted_keys(in.get(), in->size(), &copy, &keys, &heads));
    ASSERT_EQ(0, sort_file_list(t / "NEW.BBS", t / "PLAIN", mode, -1, 64 * 1024));
    ASSERT_EQ(0, sort_written_list(t / "NEW.BBS", *out, &notes, t / "NOTED", mode, -1, 64 * 1024));
    EXPECT_TRUE(read_file(t / "PLAIN") == read_file(t / "NOTED")) << "mode " << mode;
  }
}

}  // namespace
