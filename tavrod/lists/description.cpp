#include "tavrod/lists/description.h"

#include <memory>

#include "tavrod/dos/file_ops.h"
#include "tavrod/lists/shared_open.h"

namespace {

const size_t k_wrap_width = 45;
const int k_max_import_lines = 254;
const size_t k_joined_max = 2047;

bool is_blank(char c) { return c == ' ' || c == '\t'; }

/// Only a regular file is taken: an archive may hold a link to anything.
std::unique_ptr<dos::File> open_description(const std::string& path, bool lock_rules) {
  if (dos::link_type(path) != dos::FileType::Regular) {
    return nullptr;
  }
  if (lock_rules) {
    return open_shared(path, "rt", dos::k_share_deny_all);
  }
  return dos::open_file(path, "rt", dos::k_share_deny_all);
}

/// Control characters (other than tab) would break the list format: a CR
/// or NUL in a "!>" line, for one. They become blanks.
void blank_controls(std::string& text) {
  for (char& c : text) {
    unsigned char u = static_cast<unsigned char>(c);
    if ((u < 0x20 && c != '\t') || u == 0x7F) {
      c = ' ';
    }
  }
}

/// Splits off a piece of at most 45 characters at the last blank within
/// them; `text` keeps the carry-over (the blank itself is dropped).
std::string split_piece(std::string* text) {
  if (text->size() <= k_wrap_width) {
    std::string piece = std::move(*text);
    text->clear();
    return piece;
  }
  size_t cut = k_wrap_width;
  size_t skip = 0;
  for (size_t p = k_wrap_width; p-- > 1;) {
    if (is_blank((*text)[p])) {
      cut = p;
      skip = 1;
      break;
    }
  }
  std::string piece = text->substr(0, cut);
  text->erase(0, cut + skip);
  return piece;
}

struct Importer {
  ListEntry* entry;
  std::string carry;
  int produced = 0;

  bool full() const { return produced >= k_max_import_lines; }

  void add_piece(std::string piece) {
    DescLine& line = entry->lines[static_cast<size_t>(produced)];
    line.text = std::move(piece);
    line.kind = 0;
    ++produced;
  }

  /// `glued`: the line goes on the text before it (a long line read in
  /// parts), with no blank between them.
  void add_line(const std::string& line, bool glued) {
    // The joined text is bounded: pieces leave the carry-over first.
    while (!carry.empty() && carry.size() + 1 + line.size() > k_joined_max && !full()) {
      add_piece(split_piece(&carry));
    }
    if (full()) {
      return;
    }
    std::string joined = carry.empty() ? line : carry + (glued ? "" : " ") + line;
    carry = std::move(joined);
    add_piece(split_piece(&carry));
  }

  void drain_carry() {
    while (!carry.empty() && !full()) {
      add_piece(split_piece(&carry));
    }
  }
};

}  // namespace

int import_description(const std::string& work_path, ListEntry* entry) {
  std::unique_ptr<dos::File> file = open_description(dos::path_join(work_path, "FILE_ID.DIZ"), true);
  if (!file) {
    file = open_description(dos::path_join(work_path, "DESC.SDI"), false);
  }
  if (!file) {
    return 1;
  }
  for (DescLine& line : entry->lines) {
    line.text.reset();
    line.kind = 0;
  }
  entry->line_count = 0;

  Importer importer{entry, std::string()};
  std::string line;
  bool glued = false;  // the last part read did not end its line
  while (!importer.full() && file->read_line(&line)) {
    bool ended = !line.empty() && line.back() == '\n';
    cut_at_newline(line);
    blank_controls(line);
    importer.add_line(line, glued);
    glued = !ended;
  }
  importer.drain_carry();
  entry->line_count = importer.produced;
  return 0;
}
