// Writes a file list to standard output, for the list benchmark and for
// comparing two builds' outputs.
//
//   make_list bench N        N entries as a BBS writes them: size, date,
//                            uploader, text and two description lines each,
//                            one in 20 a name seen shortly before
//   make_list mixed N SEED   N items of every line shape the reader knows,
//                            well-formed or not: comments, marks, uploaders,
//                            long lines, bad dates and sizes, stray "!"
//                            lines, malformed lines, blank lines, CR/LF
//                            variants, Ctrl-Z, NUL bytes, lines over 64 KiB
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Random {
  unsigned long long state;
  unsigned long long next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  }
  size_t below(size_t n) { return static_cast<size_t>(next() % n); }
  bool one_in(size_t n) { return below(n) == 0; }
};

void put(const std::string& s) { std::fwrite(s.data(), 1, s.size(), stdout); }

void bench_list(long n) {
  std::vector<std::string> recent(64);
  long long x = 1;
  char line[256];
  for (long i = 0; i < n; ++i) {
    x = (x * 48271) % 2147483647;
    char name[16];
    std::snprintf(name, sizeof name, "%08llX.ZIP", x);
    std::string chosen = name;
    if (i % 20 == 19) {
      chosen = recent[static_cast<size_t>((i - 7) % 64)];
    }
    recent[static_cast<size_t>(i % 64)] = chosen;
    int d = static_cast<int>(i % 10);
    std::snprintf(line, sizeof line,
                  "%s %lld 0%d-1%d-9%d %s 'UPLOADER %ld' Uploaded file number %ld\r\n"
                  "!>Imported from FILE_ID.DIZ, line %ld\r\n"
                  "! A second line written by the sysop\r\n",
                  chosen.c_str(), x % 999983, d, d, d, chosen.c_str(), i % 97, i, i);
    put(line);
  }
}

const char* const k_names[] = {"FOO.ZIP", "foo.zip", "BAR.ARJ", "README", "A.B.C", "1995.ZIP",
                               "0123", "X", "LONGERNAME.EXTEN", "000000000000", "-5",
                               "\xe4\xf6.zip", "Q.ZiP", "12k"};
const char* const k_fields[] = {"12345", "0", "-5", "0123", "+5", "12k", "99999999999999999999",
                                "01-02-95", "1-2-95", "01-02-1995", "3-4-5", "12-31-99",
                                "'UP'", "'lower case'", "'unclosed", "''", "A-B"};
const char* const k_ends[] = {"\r\n", "\r\n", "\r\n", "\r\n", "\n", "\r\r\n", "\r"};

std::string pick(Random& r, const char* const* list, size_t n) { return list[r.below(n)]; }

std::string name(Random& r) {
  if (r.one_in(3)) {
    return pick(r, k_names, sizeof k_names / sizeof *k_names);
  }
  std::string s;
  for (size_t n = 1 + r.below(8); n > 0; --n) {
    s += "ABCDEFab_~-"[r.below(11)];
  }
  return r.one_in(4) ? s : s + "." + "ZIPzipARJ"[r.below(9)] + "ZIP"[r.below(3)];
}

std::string blanks(Random& r) {
  switch (r.below(16)) {
    case 0:
      return "  ";
    case 1:
      return "\t";
    case 2:
      return std::string(" \0 ", 3);
    default:
      return " ";
  }
}

std::string text(Random& r) {
  std::string s = "Some text " + std::to_string(r.next() % 100000);
  if (r.one_in(8)) {
    s += "   ";
  }
  if (r.one_in(12)) {
    s += '\x1a';
  }
  if (r.one_in(12)) {
    s += std::string(1, '\0') + "after NUL";
  }
  if (r.one_in(10)) {
    s += " '" + std::string(r.one_in(2) ? "Quoted" : "QUOTED") + "' rest";
  }
  return s;
}

std::string entry_line(Random& r) {
  std::string s = r.one_in(6) ? "*" : "";
  if (r.one_in(15)) {
    s = blanks(r) + s;
  }
  std::string n = name(r);
  // A marked entry is processed as a missing upload: it names one in the
  // upload area, as a bare name.
  s += (s.empty() && r.one_in(3) ? "C:\\UPLOAD\\" : "") + n;
  if (r.one_in(2)) {
    s += " " + std::to_string(r.next() % 2000000) + " " +
         (r.one_in(5) ? pick(r, k_fields, 17) : "0" + std::to_string(1 + r.below(9)) + "-1" +
                                                       std::to_string(r.below(10)) + "-9" +
                                                       std::to_string(r.below(10)));
  } else if (r.one_in(6)) {
    s += blanks(r) + pick(r, k_fields, 17);
  }
  s += blanks(r) + (r.one_in(8) ? name(r) : n);
  if (r.one_in(2)) {
    s += blanks(r) + (r.one_in(3) ? pick(r, k_fields, 17) : "'UPLOADER " + std::to_string(r.below(9)) + "'");
  }
  if (!r.one_in(5)) {
    s += blanks(r) + text(r);
  }
  return s;
}

std::string description(Random& r) {
  std::string s = r.one_in(10) ? blanks(r) : "";
  s += r.one_in(10) ? "*!" : "!";
  if (r.one_in(3)) {
    s += ">";
  }
  size_t len = r.one_in(6) ? 40 + r.below(60) : r.below(40);
  for (size_t i = 0; i < len; ++i) {
    s += "abc DEF.,'!>*"[r.below(13)];
  }
  return s;
}

std::string line_end(Random& r) { return r.one_in(10) ? pick(r, k_ends, 7) : "\r\n"; }

/// A line end for a marked line: a CR alone would join the next line to it.
std::string marked_line_end(Random& r) { return r.one_in(10) ? "\n" : "\r\n"; }

void mixed_item(Random& r) {
  size_t kind = r.below(100);
  if (kind < 6) {
    put((r.one_in(3) ? blanks(r) : "") + ";" + text(r) + line_end(r));
  } else if (kind < 9) {
    put(description(r) + line_end(r));
  } else if (kind < 12) {
    const char* const odd[] = {"LONE", "  LONE", "X.ZIP 12 01-02-95", "1995.ZIP 1995.ZIP text",
                               "*", "*LONE"};
    std::string line = pick(r, odd, 6);
    put(line + (line[0] == '*' ? marked_line_end(r) : line_end(r)));
  } else if (kind < 15) {
    const std::string b[] = {"", " ", "\t\t", std::string("  \0 ", 4)};
    put(b[r.below(4)] + line_end(r));
  } else if (kind < 16) {
    // Around the 64 KiB line bound.
    size_t len = 65533 + r.below(6) + (r.one_in(3) ? 70000 : 0);
    std::string s = "BIG.ZIP BIG.ZIP ";
    s.resize(len, 'x');
    put(s + line_end(r));
  } else {
    std::string line = entry_line(r);
    put(line + (line.find('*') != std::string::npos ? marked_line_end(r) : line_end(r)));
    size_t lines = r.one_in(40) ? 250 + r.below(10) : r.below(4);
    for (size_t i = 0; i < lines; ++i) {
      put(description(r) + line_end(r));
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "bench") == 0) {
    bench_list(std::atol(argv[2]));
    return 0;
  }
  if (argc >= 4 && std::strcmp(argv[1], "mixed") == 0) {
    Random r{0x9e3779b97f4a7c15ULL ^ std::strtoull(argv[3], nullptr, 10)};
    long n = std::atol(argv[2]);
    for (long i = 0; i < n; ++i) {
      mixed_item(r);
    }
    if (r.one_in(2)) {
      put(r.one_in(2) ? "LAST.ZIP LAST.ZIP no line end" : "\x1a");
    }
    return 0;
  }
  std::fprintf(stderr, "usage: make_list bench N | make_list mixed N SEED\n");
  return 2;
}
