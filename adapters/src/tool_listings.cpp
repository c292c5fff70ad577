/*
 * Reads the text that arj, nomarch and lsar print and builds entries from it, line by line. Each
 * parser splits the output with lines_of and passes over lines that do not have the shape it looks
 * for, so headings, rules and totals need no handling of their own. The arj and nomarch parsers
 * find sizes by their place among a line's words; the lsar parser looks for known keys and undoes
 * the JSON escapes. No state is kept between calls.
 */
#include "adapters/src/tool_listings.h"

#include <algorithm>

#include <cstdlib>
#include <sstream>

namespace adapter {
namespace {

std::vector<std::string> lines_of(const std::string& out) {
  std::vector<std::string> lines;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    // getline leaves the "\r" of a CRLF line end, which would otherwise become part of a name.
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> words_of(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  std::string word;
  while (in >> word) {
    words.push_back(word);
  }
  return words;
}

bool all_digits(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// Anything but plain digits, a sign or an empty word included, counts as 0; a number too large for
// strtoull comes back as its maximum.
uint64_t number(const std::string& text) { return all_digits(text) ? std::strtoull(text.c_str(), nullptr, 10) : 0; }

// One digit, a point and three digits, as in "0.008". Dates, times and sizes do not fit this
// shape, so it marks a fixed place in arj's line.
bool is_ratio(const std::string& word) {
  return word.size() == 5 && word[1] == '.' && all_digits(word.substr(0, 1)) && all_digits(word.substr(2));
}

// Appends the code point in one to four bytes. U+00E4 takes two: 0xc0 | 3 is c3, and 0x80 | 0x24
// is a4.
void add_utf8(std::string* out, unsigned cp) {
  if (cp < 0x80) {
    *out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    *out += static_cast<char>(0xc0 | (cp >> 6));
    *out += static_cast<char>(0x80 | (cp & 0x3f));
  } else if (cp < 0x10000) {
    *out += static_cast<char>(0xe0 | (cp >> 12));
    *out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
    *out += static_cast<char>(0x80 | (cp & 0x3f));
  } else {
    *out += static_cast<char>(0xf0 | (cp >> 18));
    *out += static_cast<char>(0x80 | ((cp >> 12) & 0x3f));
    *out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
    *out += static_cast<char>(0x80 | (cp & 0x3f));
  }
}

// Gives 0 when fewer than four characters are left.
unsigned hex4(const std::string& s, size_t at) {
  return at + 4 <= s.size() ? static_cast<unsigned>(std::strtoul(s.substr(at, 4).c_str(), nullptr, 16)) : 0;
}

// The JSON string that begins at `at` (just behind its opening quote).
std::string json_string(const std::string& s, size_t at) {
  std::string out;
  for (size_t i = at; i < s.size() && s[i] != '"'; ++i) {
    if (s[i] != '\\' || i + 1 >= s.size()) {
      out += s[i];
      continue;
    }
    char c = s[++i];
    switch (c) {
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'u': {
        unsigned cp = hex4(s, i + 1);
        // Leaves i on the last hex digit; the loop's own ++i then steps past it.
        i += 4;
        if (cp >= 0xd800 && cp < 0xdc00 && i + 6 < s.size() && s[i + 1] == '\\' && s[i + 2] == 'u') {
          unsigned low = hex4(s, i + 3);
          cp = 0x10000 + ((cp - 0xd800) << 10) + (low - 0xdc00);
          i += 6;
        }
        add_utf8(&out, cp);
        break;
      }
      default: out += c;  // \" \\ \/
    }
  }
  return out;
}

// The value of `"KEY": ` on this line, or npos when the line has no such key.
size_t value_of(const std::string& line, const std::string& key) {
  std::string tag = "\"" + key + "\": ";
  // The key must be the first thing on the line behind its indent, so the same text inside a value
  // does not match.
  size_t at = line.find_first_not_of(' ');
  return at != std::string::npos && line.compare(at, tag.size(), tag) == 0 ? at + tag.size() : std::string::npos;
}

}  // namespace

std::vector<ListedEntry> parse_arj_listing(const std::string& out) {
  std::vector<ListedEntry> entries;
  std::vector<std::string> lines = lines_of(out);
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    // The first ") " ends the number, so a name may hold another: "002) 2) not a comment" is named
    // "2) not a comment".
    size_t close = line.find(") ");
    if (close == std::string::npos || !all_digits(line.substr(0, close))) {
      continue;
    }
    ListedEntry e;
    e.name = line.substr(close + 2);
    // In an archive of chapters ("arj ac") a line "<<< 001 - 001 >>>" comes
    // first, and each chapter's label is an entry of attributes "c...",
    // which no extraction makes a file of.
    size_t stats = i + 1;
    if (stats < lines.size() && lines[stats].compare(0, 3, "<<<") == 0) {
      ++stats;
    }
    bool label = false;
    if (stats < lines.size()) {
      std::vector<std::string> words = words_of(lines[stats]);
      // The host's name can be several words, so the columns cannot be counted from the left. In
      // "6 APPLE GS 123456 1000 0.008" the ratio is word 5 and the original size word 3. Starting
      // at 2 keeps w - 2 in range.
      for (size_t w = 2; w < words.size(); ++w) {
        if (is_ratio(words[w])) {
          e.size = number(words[w - 2]);
          // Behind the ratio come date, time and attributes, hence w + 3. The name must begin with
          // "<<<" too, so that no ordinary entry is dropped for its attributes alone.
          label = w + 3 < words.size() && words[w + 3][0] == 'c' && e.name.compare(0, 3, "<<<") == 0;
          break;
        }
      }
    }
    if (!label) {
      entries.push_back(e);
    }
  }
  return entries;
}

unsigned arj_chapters(const std::string& out) {
  unsigned highest = 0;
  for (const std::string& line : lines_of(out)) {
    // "<<< 001 - 002 >>>": the chapters an entry belongs to.
    std::vector<std::string> words = words_of(line);
    // "<<< 001 - 002 >>>" counts as 2, the end of the range. At most six digits are taken, so
    // stoul cannot throw and the value fits an unsigned.
    if (words.size() == 5 && words[0] == "<<<" && words[2] == "-" && words[4] == ">>>" &&
        all_digits(words[3]) && words[3].size() <= 6) {
      highest = std::max(highest, static_cast<unsigned>(std::stoul(words[3])));
    }
  }
  return highest;
}

std::vector<ListedEntry> parse_nomarch_listing(const std::string& out) {
  std::vector<ListedEntry> entries;
  for (const std::string& line : lines_of(out)) {
    size_t tab = line.find('\t');
    if (tab == std::string::npos) {
      continue;
    }
    ListedEntry e;
    // Cuts the blanks that pad the name up to the tab and keeps those inside it.
    e.name = line.substr(0, line.find_last_not_of(' ', tab - 1) + 1);
    std::vector<std::string> words = words_of(line.substr(tab + 1));
    e.size = words.empty() ? 0 : number(words[0]);
    entries.push_back(e);
  }
  return entries;
}

std::vector<ListedEntry> parse_lsar_listing(const std::string& out) {
  std::vector<ListedEntry> entries;
  bool named = true;  // the last entry has its name: the next name begins another
  for (const std::string& line : lines_of(out)) {
    size_t at;
    // A brace alone on its line opens an object. Its entry is made at once, because the size may
    // come before the name.
    if (line.find_first_not_of(' ') != std::string::npos && line.substr(line.find_first_not_of(' ')) == "{") {
      entries.emplace_back();
      named = false;
    } else if ((at = value_of(line, "XADFileName")) != std::string::npos && line[at] == '"') {
      // A second name without a brace between starts an entry of its own instead of overwriting
      // the last one.
      if (named) {
        entries.emplace_back();
      }
      entries.back().name = json_string(line, at + 1);
      named = true;
    } else if (entries.empty()) {
      continue;
    } else if ((at = value_of(line, "XADFileSize")) != std::string::npos) {
      // Stops at the first character that is no digit: "7," is read as 7, where number() would
      // turn the whole of it into 0.
      entries.back().size = number(line.substr(at, line.find_first_not_of("0123456789", at) - at));
    } else if ((at = value_of(line, "XADIsDirectory")) != std::string::npos) {
      entries.back().dir = line.compare(at, 1, "1") == 0 || line.compare(at, 4, "true") == 0;
    } else if ((at = value_of(line, "XADLinkDestination")) != std::string::npos && line[at] == '"') {
      entries.back().symlink = json_string(line, at + 1);
    }
  }
  // Objects of the listing that are no entries (the archive's own) carry no name.
  std::vector<ListedEntry> named_entries;
  for (ListedEntry& e : entries) {
    if (!e.name.empty()) {
      named_entries.push_back(e);
    }
  }
  return named_entries;
}

}  // namespace adapter
