#include "tavrod/lists/list_entry.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "tavrod/dos/path_text.h"
#include "tavrod/lists/list_text.h"

namespace {

size_t skip_blanks_at(const std::string& line, size_t pos) {
  while (pos < line.size() && is_list_blank(line[pos])) {
    ++pos;
  }
  return pos;
}

size_t token_end(const std::string& line, size_t pos) {
  while (pos < line.size() && !is_list_blank(line[pos])) {
    ++pos;
  }
  return pos;
}

void copy_field(char* field, size_t capacity, const std::string& text) {
  size_t n = std::min(text.size(), capacity - 1);
  std::memset(field, 0, capacity);
  std::memcpy(field, text.data(), n);
}

/// A size is a token that begins with exactly the decimal form of its own
/// leading number, as the writer produces it: 1234, 0, -5 and 12k are
/// sizes, 0123, +5 and words are not. A number of that form too large for
/// the field is a size held at the limit: taken for a name, it would be
/// cut to 12 digits, which the next reading takes for a size.
bool parse_size(const std::string& token, long long* size) {
  errno = 0;
  long long value = std::strtoll(token.c_str(), nullptr, 10);
  if (errno == ERANGE) {
    size_t digits = token.compare(0, 1, "-") == 0 ? 1 : 0;
    if (digits >= token.size() || token[digits] < '1' || token[digits] > '9') {
      return false;
    }
    *size = value;
    return true;
  }
  std::string text = std::to_string(value);
  if (token.compare(0, text.size(), text) != 0) {
    return false;
  }
  *size = value;
  return true;
}

/// Step 10: an optional quoted uploader, then the first description line.
void parse_uploader_and_text(ListEntry* entry, const std::string& line, size_t pos) {
  pos = skip_blanks_at(line, pos);
  if (pos < line.size() && line[pos] == '\'') {
    size_t close = line.find('\'', pos + 1);
    if (close != std::string::npos) {
      entry->uploader = dos::upper_case(line.substr(pos + 1, close - pos - 1));
      pos = skip_blanks_at(line, close + 1);
      if (pos >= line.size()) {
        return;
      }
    }
  }
  entry->lines[0].text = line.substr(pos);
  entry->lines[0].kind = 1;
}

/// Parses an entry line from `pos` on. 0 when the description lines follow,
/// 3 when the line is too short for its shape.
int parse_entry_line(ListEntry* entry, const std::string& line, size_t pos) {
  size_t end1 = token_end(line, pos);
  if (end1 >= line.size()) {
    return 3;
  }
  entry->path = line.substr(pos, end1 - pos);

  size_t start2 = skip_blanks_at(line, end1);
  size_t end2 = token_end(line, start2);
  std::string token2 = line.substr(start2, end2 - start2);
  if (end2 >= line.size()) {
    copy_field(entry->name, sizeof entry->name, token2);
    return 0;
  }
  long long size = 0;
  if (!parse_size(token2, &size)) {
    copy_field(entry->name, sizeof entry->name, token2);
    // A name cut to 12 characters that reads as a size (000000000000 from
    // 0000000000001) would be taken for one when the line is read again:
    // the line is no entry and stays as it is.
    long long ignored = 0;
    if (token2.size() >= sizeof entry->name && parse_size(entry->name, &ignored)) {
      entry->path.reset();
      return 3;
    }
    parse_uploader_and_text(entry, line, end2);
    return 0;
  }

  entry->size = size;
  size_t start3 = skip_blanks_at(line, end2);
  size_t end3 = token_end(line, start3);
  if (end3 >= line.size()) {
    entry->path.reset();
    return 3;
  }
  // The date field takes 8 characters even beyond the token's end.
  copy_field(entry->date, sizeof entry->date, line.substr(start3, 8));
  if (normalise_date(entry->date) != 0) {
    entry->size = 0;
    entry->date[0] = '\0';
    copy_field(entry->name, sizeof entry->name, token2);
    parse_uploader_and_text(entry, line, start3);
    return 0;
  }

  size_t start4 = skip_blanks_at(line, end3);
  size_t end4 = token_end(line, start4);
  copy_field(entry->name, sizeof entry->name, line.substr(start4, end4 - start4));
  if (end4 < line.size()) {
    parse_uploader_and_text(entry, line, end4);
  }
  return 0;
}

}  // namespace

size_t skip_blanks(const std::string& text) { return skip_blanks_at(text, 0); }

void cut_at_newline(std::string& text) {
  size_t nl = text.find('\n');
  if (nl != std::string::npos) {
    text.erase(nl);
  }
}

ListEntry* list_entry_new() { return new (std::nothrow) ListEntry(); }

void list_entry_clear_line(ListEntry* entry) {
  entry->marked = 0;
  entry->path.reset();
  entry->size = 0;
  std::memset(entry->date, 0, sizeof entry->date);
  std::memset(entry->name, 0, sizeof entry->name);
  entry->uploader.reset();
  entry->lines[0] = DescLine();
  entry->comment.reset();
  entry->read = ItemInList();
}

void list_entry_clear(ListEntry* entry) {
  list_entry_clear_line(entry);
  // Every writer of description lines keeps them below line_count.
  int used = std::min(entry->line_count, k_max_desc_lines);
  for (int i = 1; i < used; ++i) {
    entry->lines[static_cast<size_t>(i)] = DescLine();
  }
  entry->line_count = 0;
}

void list_entry_free(ListEntry* entry) { delete entry; }

int list_entry_parse_line(ListEntry* entry, const std::string& line) {
  size_t pos = 0;
  while (pos < line.size() && is_line_lead(line[pos])) {
    ++pos;
  }
  if (pos < line.size() && line[pos] == ';') {
    entry->comment = line.substr(pos + 1);
    return 1;
  }
  if (pos < line.size() && line[pos] == '!') {
    return 2;
  }
  entry->marked = 0;
  if (pos < line.size() && line[pos] == '*') {
    ++pos;
    if (pos < line.size() && line[pos] == '!') {
      return 2;
    }
    entry->marked = 1;
  }
  return parse_entry_line(entry, line, pos) == 0 ? 0 : 3;
}

bool bare_name_reads_back(const std::string& name) {
  return !name.empty() && name[0] != ';' && name[0] != '!' && name[0] != '*' && !dos::has_drive(name);
}

int normalise_date(char* date) {
  size_t len = strnlen(date, 8);
  int dashes = 0;
  for (size_t i = 0; i < len; ++i) {
    dashes += date[i] == '-';
  }
  if (dashes != 2) {
    return -1;
  }
  std::string field(date, len);
  size_t d1 = field.find('-');
  size_t d2 = field.find('-', d1 + 1);
  const std::string parts[3] = {field.substr(0, d1), field.substr(d1 + 1, d2 - d1 - 1),
                                field.substr(d2 + 1)};
  long values[3];
  for (int i = 0; i < 3; ++i) {
    values[i] = std::strtol(parts[i].c_str(), nullptr, 10);
    // "%02d" keeps two digits only for 0 to 99.
    if (values[i] < 0 || values[i] > 99) {
      return -1;
    }
  }
  // "%02ld-%02ld-%02ld", written by hand: a list of a million entries
  // normalises a million dates.
  for (int i = 0; i < 3; ++i) {
    date[i * 3] = static_cast<char>('0' + values[i] / 10);
    date[i * 3 + 1] = static_cast<char>('0' + values[i] % 10);
    date[i * 3 + 2] = i < 2 ? '-' : '\0';
  }
  return 0;
}
