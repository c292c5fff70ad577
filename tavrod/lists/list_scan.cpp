#include "tavrod/lists/list_scan.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "tavrod/lists/list_line_check.h"
#include "tavrod/lists/list_text.h"

namespace {

size_t skip_blanks_in(const char* s, size_t n) {
  size_t pos = 0;
  while (pos < n && is_list_blank(s[pos])) {
    ++pos;
  }
  return pos;
}

size_t skip_line_lead(const char* s, size_t n) {
  size_t pos = 0;
  while (pos < n && is_line_lead(s[pos])) {
    ++pos;
  }
  return pos;
}

/// Ended by CR LF, as the writer ends every line of a text file.
bool ends_in_crlf(const dos::LineView& line) {
  return line.newline && line.end - line.start == static_cast<off_t>(line.length) + 2;
}

/// Where the "!" of a description line stands ("!" or "*!" after blanks),
/// or `n` when the line is none.
size_t description_mark(const char* s, size_t n) {
  if (n > 0 && s[0] == '!') {
    return 0;
  }
  size_t pos = skip_blanks_in(s, n);
  if (pos + 1 < n && s[pos] == '*' && s[pos + 1] == '!') {
    ++pos;
  }
  return pos < n && s[pos] == '!' ? pos : n;
}

void parse_description(DescLine* desc, const char* s, size_t n) {
  size_t pos = description_mark(s, n) + 1;
  if (pos < n && s[pos] == '>') {
    desc->kind = 0;
    desc->text = std::string(s + pos + 1, std::min(k_info_width, n - pos - 1));
  } else {
    desc->kind = 1;
    desc->text = std::string(s + pos, std::min(k_desc_width, n - pos));
  }
}

/// Parses the lines of an as_written entry, still buffered and all ended
/// by CR LF, into the record.
void parse_held(ListEntry* entry, dos::File* list) {
  ItemInList& item = entry->read;
  const char* base = list->bytes_at(item.first.start);
  size_t total = static_cast<size_t>(item.end - item.first.start);
  list_entry_parse_line(entry, std::string(base, item.first.length));
  size_t at = item.first.length + 2;
  int count = 1;
  while (at < total) {
    const char* line = base + at;
    const char* nl = static_cast<const char*>(std::memchr(line, '\n', total - at));
    size_t n = static_cast<size_t>(nl - line) - 1;
    parse_description(&entry->lines[static_cast<size_t>(count)], line, n);
    ++count;
    at += n + 2;
  }
  entry->line_count = count;
  item.as_written = false;
  item.parsed = true;
}

/// The continuation lines below an entry line; the first line that is
/// not one is given back to the list for the next item.
void read_descriptions(ListEntry* entry, dos::File* list) {
  ItemInList& item = entry->read;
  dos::LineView line;
  while (item.lines < k_max_desc_lines && list->next_line(&line, k_line_max)) {
    const char* s = list->bytes_at(line.start);
    if (description_mark(s, line.length) == line.length) {
      list->unread_line(line);
      return;
    }
    // An entry held to be copied takes at most a line of the line bound
    // and 254 description lines of 81 bytes.
    if (item.as_written && !(ends_in_crlf(line) && description_line_as_written(s, line.length))) {
      parse_held(entry, list);
      list->hold(-1);
    }
    if (item.parsed) {
      parse_description(&entry->lines[static_cast<size_t>(item.lines)], s, line.length);
    }
    ++item.lines;
    item.end = line.end;
  }
}

/// The entry line `line`, its first character at `pos`.
int scan_entry(ListEntry* entry, dos::File* list, const dos::LineView& line, size_t pos) {
  ItemInList& item = entry->read;
  const char* s = list->bytes_at(line.start);
  NameSpan name;
  if (pos == 0 && ends_in_crlf(line) && entry_line_as_written(s, line.length, &name)) {
    item.as_written = true;
    item.name_at = name.at;
    item.name_length = name.length;
    entry->marked = s[0] == '*' ? 1 : 0;
  } else {
    item.parsed = true;
    if (list_entry_parse_line(entry, std::string(s, line.length)) != 0) {
      return 3;
    }
    list->hold(-1);
  }
  read_descriptions(entry, list);
  if (item.parsed) {
    entry->line_count = item.lines;
  }
  return 0;
}

const size_t k_not_whole = static_cast<size_t>(-1);

/// The length of the line at `at` in the buffered bytes, when it lies there
/// whole, ended by CR LF, as next_line would read it; else k_not_whole.
size_t crlf_line(const char* data, size_t avail, size_t at) {
  size_t look = std::min(avail - at, k_line_max + 1);
  const char* nl = static_cast<const char*>(std::memchr(data + at, '\n', look));
  if (nl == nullptr) {
    return k_not_whole;
  }
  size_t k = static_cast<size_t>(nl - (data + at));
  return k > 0 && data[at + k - 1] == '\r' && k - 1 < k_line_max ? k - 1 : k_not_whole;
}

/// The common items, taken straight from the buffer without a line
/// read: a comment line, or an entry line as it is written with the
/// description lines as they are written below it. -2 when the general
/// scan must read the item from where this one began; -3 when it must go
/// on with the description lines from where this one stopped.
int scan_buffered(ListEntry* entry, dos::File* list) {
  const char* data = nullptr;
  size_t avail = list->buffered(&data);
  if (avail == 0 || is_list_blank(data[0]) || data[0] == '!') {
    return -2;
  }
  size_t n = crlf_line(data, avail, 0);
  NameSpan name;
  if (n == k_not_whole || (data[0] != ';' && !entry_line_as_written(data, n, &name))) {
    return -2;
  }
  ItemInList& item = entry->read;
  off_t start = list->tell();
  item.first.start = start;
  item.first.length = n;
  item.first.newline = true;
  item.first.end = start + static_cast<off_t>(n + 2);
  item.as_written = true;
  size_t at = n + 2;
  int code = 0;
  if (data[0] == ';') {
    code = 1;
  } else {
    item.name_at = name.at;
    item.name_length = name.length;
    entry->marked = data[0] == '*' ? 1 : 0;
    // Description lines while it is sure that the next line is one (a line
    // that begins with a blank or a "*" may be one, and a line that is not
    // whole in the buffer is read by the general scan).
    while (item.lines < k_max_desc_lines) {
      if (at == avail || is_list_blank(data[at]) || data[at] == '*') {
        code = -3;
        break;
      }
      if (data[at] != '!') {
        break;
      }
      size_t m = crlf_line(data, avail, at);
      if (m == k_not_whole || !description_line_as_written(data + at, m)) {
        code = -3;
        break;
      }
      ++item.lines;
      at += m + 2;
    }
  }
  item.end = start + static_cast<off_t>(at);
  list->skip_buffered(at);
  list->hold(start);
  return code;
}

}  // namespace

int list_entry_scan(ListEntry* entry, dos::File* list) {
  // A list is rewritten: a Ctrl-Z inside it is text, not its end.
  list->set_ctrl_z(dos::CtrlZ::LastByteOnly);
  list->hold(-1);
  ItemInList& item = entry->read;
  item = ItemInList();
  item.lines = 1;
  int fast = scan_buffered(entry, list);
  if (fast == -3) {
    read_descriptions(entry, list);
    if (item.parsed) {
      entry->line_count = item.lines;
    }
    fast = 0;
  }
  if (fast != -2) {
    return item.code = fast;
  }
  dos::LineView line;
  const char* s = nullptr;
  size_t pos = 0;
  do {
    if (!list->next_line(&line, k_line_max)) {
      return item.code = -1;
    }
    s = list->bytes_at(line.start);
    pos = skip_line_lead(s, line.length);
  } while (pos >= line.length);
  item.first = line;
  item.end = line.end;
  list->hold(line.start);
  if (s[pos] == ';') {
    item.as_written = pos == 0 && ends_in_crlf(line);
    return item.code = 1;
  }
  if (s[pos] == '!') {
    return item.code = 2;
  }
  if (s[pos] == '*' && pos + 1 < line.length && s[pos + 1] == '!') {
    entry->marked = 0;
    return item.code = 2;
  }
  return item.code = scan_entry(entry, list, line, pos);
}

void list_entry_complete(ListEntry* entry, dos::File* list) {
  ItemInList& item = entry->read;
  if (item.parsed) {
    return;
  }
  if (item.code == 1) {
    const char* s = list->bytes_at(item.first.start);
    size_t pos = skip_blanks_in(s, item.first.length);
    entry->comment = std::string(s + pos + 1, item.first.length - pos - 1);
    item.as_written = false;
    item.parsed = true;
  } else if (item.code == 0) {
    parse_held(entry, list);
  }
}

int list_entry_write_as_read(ListEntry* entry, dos::File* list, dos::File* out) {
  const ItemInList& item = entry->read;
  if (item.code == 3 || item.code == 2) {
    // As it was read, with a line end.
    out->write(list->bytes_at(item.first.start), item.first.length);
    return out->write("\n", 1) ? 0 : -1;
  }
  if (item.code != 0 && item.code != 1) {
    return 0;
  }
  if (item.as_written && out->is_text()) {
    size_t n = static_cast<size_t>(item.end - item.first.start);
    return out->write_raw(list->bytes_at(item.first.start), n) ? 0 : -1;
  }
  list_entry_complete(entry, list);
  return list_entry_write(entry, out);
}

std::string malformed_line_text(dos::File* list, off_t start) {
  off_t end = list->tell();
  list->seek(start);
  std::string line, last;
  // Blank lines before it were skipped by the read.
  while (list->tell() < end && list->read_line(&line, k_line_max)) {
    if (line.find_first_not_of(" \t\n") != std::string::npos) {
      last = line;
    }
  }
  list->seek(end);
  if (last.empty() || last.back() != '\n') {
    last += '\n';
  }
  return last;
}

int list_entry_read(ListEntry* entry, dos::File* list) {
  int code = list_entry_scan(entry, list);
  list_entry_complete(entry, list);
  list->hold(-1);
  return code;
}
