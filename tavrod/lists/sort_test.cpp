#include "tavrod/lists/sort.h"

#include <gtest/gtest.h>

#include <strings.h>

#include <cstring>
#include <map>
#include <random>
#include <set>

#include "tavrod/dos/file.h"
#include "tavrod/lists/list_entry.h"
#include "tavrod/lists/list_scan.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::TempDir;
using testing_support::file_exists;
using testing_support::read_file;
using testing_support::write_file;

std::string sorted(const std::string& list, int mode, int* result = nullptr) {
  TempDir t;
  write_file(t / "FILES.BBS", list);
  int rc = sort_file_list(t / "FILES.BBS", t / "SORTED.$$$", mode);
  if (result) {
    *result = rc;
  }
  EXPECT_EQ(list, read_file(t / "FILES.BBS"));
  return file_exists(t / "SORTED.$$$") ? read_file(t / "SORTED.$$$") : "(none)";
}

TEST(Sort, ModesOnSmallLists) {
  struct Case {
    const char* what;
    int mode;
    std::string list;
    std::string out;
  };
  const Case cases[] = {
      {"sort keeps description lines", 0,
       "B.ZIP B.ZIP b\r\n!b1\r\nA.ZIP A.ZIP a\r\n!>a1\r\n!a2\r\nA.ARJ A.ARJ r\r\n",
       "A.ARJ A.ARJ r\r\nA.ZIP A.ZIP a\r\n!>a1\r\n!a2\r\nB.ZIP B.ZIP b\r\n!b1\r\n"},
      {"duplicates: the first of a name stays, in list order", 1,
       "X.ZIP X.ZIP 1\r\nY.ZIP Y.ZIP 2\r\nx.zip x.zip 3\r\n",
       "X.ZIP X.ZIP 1\r\nY.ZIP Y.ZIP 2\r\n"},
      {"three of one name", 1, "Q.ZIP Q.ZIP 1\r\nq.ZIP q.ZIP 2\r\nQ.zip Q.zip 3\r\n",
       "Q.ZIP Q.ZIP 1\r\n"},
      {"both: duplicates first, then the sort", 2,
       "Z.ZIP Z.ZIP 1\r\nA.ZIP A.ZIP 2\r\nz.zip z.zip 3\r\nM.ZIP M.ZIP 4\r\na.zip a.zip 5\r\n",
       "A.ZIP A.ZIP 2\r\nM.ZIP M.ZIP 4\r\nZ.ZIP Z.ZIP 1\r\n"},
      {"a name without extension sorts first", 0,
       "README.TXT README.TXT t\r\nREADME README r\r\nREAD.ME READ.ME m\r\n",
       "READ.ME READ.ME m\r\nREADME README r\r\nREADME.TXT README.TXT t\r\n"},
      {"extension as written: upper case first", 0, "A.zip A.zip l\r\nA.ZIP A.ZIP u\r\n",
       "A.ZIP A.ZIP u\r\nA.zip A.zip l\r\n"},
      {"comments and malformed lines go to the head in order; stray lines go", 0,
       "; header 1\r\nB B b\r\n!stray? no, B's\r\n\r\n!stray\r\n  LONE\r\n;header 2\r\nA A a\r\n",
       "; header 1\r\n  LONE\r\n;header 2\r\nA A a\r\nB B b\r\n!stray? no, B's\r\n"},
      {"duplicates alone: lines that are no entry stay where they stand", 1,
       "; Games\r\nDOOM.ZIP DOOM.ZIP d\r\n; Tools\r\n!under the heading\r\nLONE\r\n!lone's\r\n"
       "doom.zip doom.zip again\r\nPK.EXE PK.EXE p\r\n!p1\r\n",
       "; Games\r\nDOOM.ZIP DOOM.ZIP d\r\n; Tools\r\n!under the heading\r\nLONE\r\n!lone's\r\n"
       "PK.EXE PK.EXE p\r\n!p1\r\n"},
      {"a sort carries them to the head with the lines under them", 2,
       "; Tools\r\n!under the heading\r\nPK.EXE PK.EXE p\r\nLONE\r\n!lone's\r\nA.ZIP A.ZIP a\r\n",
       "; Tools\r\n!under the heading\r\nLONE\r\n!lone's\r\nA.ZIP A.ZIP a\r\nPK.EXE PK.EXE p\r\n"},
      {"empty list", 2, "", ""},
      {"comments only", 2, ";one\r\n;two\r\n", ";one\r\n;two\r\n"},
      {"a Ctrl-Z inside is kept", 0, "B B x\x1ay\r\nA A a\r\n\x1a", "A A a\r\nB B x\x1ay\r\n"},
      {"long names neither cut nor misplaced", 0,
       "P1 ABCDEFGHIA.A d\r\nP2 ABCDEFGHI.B d\r\nP3 ABCDEFGH.ZIP d\r\n",
       "P3 ABCDEFGH.ZIP d\r\nP2 ABCDEFGHI.B d\r\nP1 ABCDEFGHIA.A d\r\n"},
      {"long names that share 11 characters are no duplicates", 1,
       "ABCDEFGHIJK ABCDEFGHIJK 1\r\nABCDEFGHIJKL ABCDEFGHIJKL 2\r\n"
       "abcdefghijk abcdefghijk 3\r\n",
       "ABCDEFGHIJK ABCDEFGHIJK 1\r\nABCDEFGHIJKL ABCDEFGHIJKL 2\r\n"},
      // A date of another form makes the size the name ("1234"), and a
      // line of a name and a description makes its first word the name.
      {"names read from other fields: no duplicates of other files", 1,
       "FOO.ZIP 1234 2024-03-01 Foo\r\nBAR.ZIP 1234 2024-03-02 Bar\r\n"
       "A.ZIP The best\r\nB.ZIP The worst\r\n",
       "FOO.ZIP 1234 2024-03-01 Foo\r\nBAR.ZIP 1234 2024-03-02 Bar\r\n"
       "A.ZIP The best\r\nB.ZIP The worst\r\n"},
      {"names read from other fields: duplicates where the paths end in one name", 1,
       "A.ZIP The best\r\nB.ZIP The worst\r\nC:\\UP\\a.zip The same\r\n"
       "FOO.ZIP 1 2024-03-01 A\r\nC:\\FOO.ZIP 1 2024-03-01 B\r\n",
       "A.ZIP The best\r\nB.ZIP The worst\r\nFOO.ZIP 1 2024-03-01 A\r\n"},
      {"an entry is no duplicate of one whose name is its own path's", 2,
       "X.ZIP X.ZIP 1\r\nY.ZIP X.ZIP 2\r\nX.ZIP Y.ZIP 3\r\nc:\\x.zip x.zip 4\r\n",
       "X.ZIP X.ZIP 1\r\nY.ZIP X.ZIP 2\r\nX.ZIP Y.ZIP 3\r\n"},
  };
  for (const Case& c : cases) {
    int rc = -9;
    EXPECT_EQ(c.out, sorted(c.list, c.mode, &rc)) << c.what;
    EXPECT_EQ(0, rc) << c.what;
  }
}

TEST(Sort, EntriesOfOneNameKeepTheirListOrder) {
  // Three entries of one name at positions 0, between 100 and 999, and
  // 1000 or more (the DOS key compared them as text: "1xxx" before "2xx",
  // and every sort of a sorted list moved them again).
  std::string list = "A.ZIP A.ZIP first\r\n";
  std::string filler = "F.ZIP F.ZIP " + std::string(60, 'f') + "\r\n";
  while (list.size() < 200) {
    list += filler;
  }
  list += "A.ZIP A.ZIP second\r\n";
  while (list.size() < 1000) {
    list += filler;
  }
  list += "A.ZIP A.ZIP third\r\n";
  std::string out = sorted(list, 0);
  EXPECT_EQ(0u, out.find("A.ZIP A.ZIP first\r\nA.ZIP A.ZIP second\r\nA.ZIP A.ZIP third\r\n"));
  EXPECT_EQ(out, sorted(out, 0));
}

TEST(Sort, Failures) {
  TempDir t;
  EXPECT_EQ(1, sort_file_list(t / "MISSING.BBS", t / "OUT.$$$", 0));
  EXPECT_FALSE(file_exists(t / "OUT.$$$"));
  write_file(t / "FILES.BBS", "A A a\r\n");
  EXPECT_EQ(2, sort_file_list(t / "FILES.BBS", t / "NO/SUCH/DIR/OUT.$$$", 0));
}

/// The fixed 19-character key, its pairwise duplicate removal and its
/// order (the name's bytes, then the position), for 8.3 names at positions
/// below 100,000,000. An entry with a
/// name in `others` (its path's, where that is not its own) is the
/// duplicate only of one with the same two names.
std::vector<off_t> fixed_key_order(const std::vector<std::string>& names,
                                   const std::vector<off_t>& positions, int mode,
                                   const std::vector<std::string>& others = {}) {
  std::vector<std::string> keys;
  for (size_t i = 0; i < names.size(); ++i) {
    std::string base = names[i], ext;
    size_t dot = base.find('.');
    if (dot != std::string::npos) {
      ext = base.substr(dot + 1);
      base.erase(dot);
    }
    for (char& c : base) {
      c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    }
    char key[20];
    snprintf(key, sizeof key, "%-8s%-3s%-8ld", base.c_str(), ext.c_str(),
             static_cast<long>(positions[i]));
    keys.push_back(key);
  }
  if (mode != 0) {
    // The first of each name (compared without regard to case) stays.
    std::set<std::string> seen;
    std::vector<std::string> kept;
    for (size_t i = 0; i < keys.size(); ++i) {
      const std::string& k = keys[i];
      std::string name = k.substr(0, 11);
      if (i < others.size() && !others[i].empty()) {
        name += "|" + others[i];
      }
      for (char& c : name) {
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
      }
      if (seen.insert(name).second) {
        kept.push_back(k);
      }
    }
    keys = kept;
  }
  if (mode != 1) {
    std::sort(keys.begin(), keys.end(), [](const std::string& a, const std::string& b) {
      int name = std::memcmp(a.data(), b.data(), 11);
      return name != 0 ? name < 0 : std::atol(a.c_str() + 11) < std::atol(b.c_str() + 11);
    });
  }
  std::vector<off_t> out;
  for (const std::string& k : keys) {
    out.push_back(std::atol(k.c_str() + 11));
  }
  return out;
}

TEST(Sort, SameOrderAsTheFixedKeysFor83Names) {
  // Random 8.3 names of few letters (many duplicates in any case) with
  // description lines, sorted through the file in windows of 2 KB.
  std::mt19937 rng(7);
  const char letters[] = "AaBb_~-";
  TempDir t;
  for (int mode = 0; mode <= 2; ++mode) {
    std::vector<std::string> names;
    std::vector<off_t> positions;
    std::string list;
    for (int i = 0; i < 600; ++i) {
      std::string name;
      for (unsigned n = 1 + rng() % 3; n > 0; --n) {
        name += letters[rng() % 7];
      }
      if (rng() % 4 != 0) {
        name += '.';
        for (unsigned n = rng() % 4; n > 0; --n) {
          name += letters[rng() % 7];
        }
      }
      names.push_back(name);
      positions.push_back(static_cast<off_t>(list.size()));
      list += std::to_string(list.size()) + "\\" + name + " " + name + " d\r\n";
      for (unsigned n = rng() % 3; n > 0; --n) {
        list += "!" + std::string(rng() % 70, 'x') + "\r\n";
      }
    }
    write_file(t / "FILES.BBS", list);
    ASSERT_EQ(0, sort_file_list(t / "FILES.BBS", t / "OUT", mode, -1, 2048));
    std::vector<off_t> got;
    std::string out = read_file(t / "OUT");
    for (size_t at = 0; at < out.size(); at = out.find('\n', at) + 1) {
      if (out[at] != '!') {
        got.push_back(std::atol(out.c_str() + at));
      }
    }
    std::vector<off_t> want = fixed_key_order(names, positions, mode);
    EXPECT_EQ(want, got) << "mode " << mode;
    if (mode != 0) {
      EXPECT_LT(want.size(), 500u);
    }
  }
}

/// What the sort writes, made the slow way: every line read and written
/// again by the list code, the heads first, the entries in the order of
/// the fixed keys; in mode 1 the heads in their places.
std::string expected_sort(const std::string& path, int mode) {
  std::unique_ptr<dos::File> f = dos::open_file(path, "rt", dos::k_share_deny_none);
  ListEntry* e = list_entry_new();
  std::string heads;
  std::vector<std::string> names;
  std::vector<off_t> positions;
  std::vector<std::string> others;
  std::map<off_t, std::string> texts;
  std::map<off_t, std::string> head_texts;
  bool after_entry = false;
  for (;;) {
    off_t at = f->tell();
    int code = list_entry_read(e, f.get());
    if (code == -1) {
      break;
    }
    bool head = stays_as_read(code, after_entry);
    after_entry = next_after_entry(code, after_entry);
    if (code == 0) {
      names.push_back(e->name);
      // The name the path ends in, cut as a name is, where it is another.
      std::string own = e->path.value_or("");
      own = own.substr(own.find_last_of("\\/:") + 1).substr(0, 12);
      others.push_back(strcasecmp(own.c_str(), e->name) == 0 ? "" : own);
      positions.push_back(at);
      texts[at] = list_entry_text(e);
    } else if (head) {
      head_texts[at] = code == 1 ? list_entry_text(e) : malformed_line_text(f.get(), at);
      heads += head_texts[at];
    }
    list_entry_clear(e);
  }
  list_entry_free(e);
  // Written as the list code writes text: CR LF line ends.
  std::unique_ptr<dos::File> out = dos::open_file(path + ".want", "wt", dos::k_share_deny_none);
  std::vector<off_t> order = fixed_key_order(names, positions, mode, others);
  if (mode == 1) {
    for (off_t at : order) {
      head_texts[at] = texts[at];
    }
    for (const auto& item : head_texts) {
      out->write_text(item.second);
    }
  } else {
    out->write_text(heads);
    for (off_t at : order) {
      out->write_text(texts[at]);
    }
  }
  EXPECT_TRUE(out->close());
  return read_file(path + ".want");
}

// A list long enough to be scanned in two halves at once, with duplicates
// found and keys sorted by two threads, and windows that copy most entries
// but read some again (a date to widen, a line feed alone), comment lines
// and malformed lines in both halves.
TEST(Sort, LongListsGiveWhatTheSlowWayGives) {
  std::mt19937 rng(11);
  const char letters[] = "AaBbCc_-";
  std::string list;
  for (int i = 0; i < 90000; ++i) {
    std::string name;
    for (unsigned n = 1 + rng() % 3; n > 0; --n) {
      name += letters[rng() % 8];
    }
    name += rng() % 5 == 0 ? ".zip" : ".ZIP";
    switch (rng() % 50) {
      case 0:
        list += ";comment " + std::to_string(i) + "\r\n";
        break;
      case 1:
        list += "LONE" + std::to_string(i) + "\r\n";
        break;
      case 2:
        list += name + " 12 1-2-95 " + name + " widened\r\n";
        break;
      case 3:
        list += name + " " + name + " line feed alone\n!desc\n";
        break;
      default:
        list += name + " " + std::to_string(rng() % 100000) + " 01-02-95 " + name + " 'UP' n" +
                std::to_string(i) + "\r\n!>info line\r\n!desc " + std::to_string(i) + "\r\n";
    }
  }
  TempDir t;
  write_file(t / "FILES.BBS", list);
  ASSERT_GT(list.size(), 4u * 1024 * 1024);
  for (int mode = 0; mode <= 2; ++mode) {
    ASSERT_EQ(0, sort_file_list(t / "FILES.BBS", t / "OUT", mode, -1, 512 * 1024));
    EXPECT_TRUE(read_file(t / "OUT") == expected_sort(t / "FILES.BBS", mode)) << "mode " << mode;
  }
}

// Only the first bytes asked for are read: what a BBS appended behind
// them is neither sorted nor lost into the output.
TEST(Sort, SortsOnlyTheBytesAskedFor) {
  const std::string written = ";head\r\nB B b\r\n!b1\r\nA A a\r\n";
  TempDir t;
  write_file(t / "FILES.BBS", written + "0 0 appended\r\n!x\r\n");
  ASSERT_EQ(0, sort_file_list(t / "FILES.BBS", t / "OUT", 2, static_cast<off_t>(written.size())));
  EXPECT_EQ(";head\r\nA A a\r\nB B b\r\n!b1\r\n", read_file(t / "OUT"));
}

}  // namespace
