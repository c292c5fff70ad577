// Writing a list entry back: the entry line in the list format, checked
// against the reader, then its description lines.
#include <cstring>
#include <memory>
#include <string>

#include "tavrod/dos/path_text.h"
#include "tavrod/lists/list_entry.h"
#include "tavrod/lists/list_text.h"

namespace {


/// The entry line without line 0's text and line end: the marker, path,
/// size and date (only with a date), name and uploader.
std::string entry_head(const ListEntry* entry) {
  std::string out;
  if (entry->marked == 1) {
    out += '*';
  }
  out += entry->path ? *entry->path : std::string();
  if (entry->date[0] != '\0') {
    out += ' ';
    out += std::to_string(entry->size);
    out += ' ';
    out += entry->date;
  }
  out += ' ';
  out += entry->name;
  if (entry->uploader) {
    out += " '" + dos::upper_case(*entry->uploader) + "'";
  }
  return out;
}

/// The record the reader fills for the check, kept for the next one.
ListEntry* empty_probe() {
  static thread_local std::unique_ptr<ListEntry> probe(new ListEntry());
  list_entry_clear_line(probe.get());
  return probe.get();
}

/// True when the reader takes `line` for the entry's fields with `text` as
/// line 0's text.
bool reads_back(const std::string& line, const ListEntry* entry,
                const std::optional<std::string>& text) {
  ListEntry* probe = empty_probe();
  if (list_entry_parse_line(probe, line) != 0) {
    return false;
  }
  std::string uploader = entry->uploader ? dos::upper_case(*entry->uploader) : std::string();
  return probe->marked == (entry->marked == 1 ? 1 : 0) &&
         probe->path.value_or("") == entry->path.value_or("") &&
         std::strcmp(probe->date, entry->date) == 0 &&
         (entry->date[0] == '\0' || probe->size == entry->size) &&
         std::strcmp(probe->name, entry->name) == 0 &&
         probe->uploader.has_value() == entry->uploader.has_value() &&
         probe->uploader.value_or("") == uploader && probe->lines[0].text == text;
}

/// The entry line with its line end, and whether line 0's text must
/// follow it as information lines instead.
std::string entry_line(const ListEntry* entry, bool* text_below) {
  const std::string head = entry_head(entry);
  const std::optional<std::string>& text = entry->lines[0].text;
  *text_below = false;
  std::string line = text ? head + ' ' + *text : head;
  if (reads_back(line, entry, text)) {
    return line + '\n';
  }
  // A last field that the reader would take for a date or a size wants a
  // blank behind it.
  if (reads_back(line + ' ', entry, text ? std::optional<std::string>(*text + ' ') : text)) {
    return line + " \n";
  }
  *text_below = text.has_value();
  for (const std::string& bare : {head, head + ' '}) {
    if (reads_back(bare, entry, std::nullopt)) {
      return bare + '\n';
    }
  }
  // Nothing reads back (an uploader that reads as a date): as it is.
  *text_below = false;
  return line + '\n';
}

/// Line 0's text in information lines, as many as the entry has room for
/// besides its own description lines.
std::string text_as_info_lines(const ListEntry* entry) {
  int used = 0;
  for (int i = 1; i < entry->line_count && i < k_max_desc_lines; ++i) {
    used += entry->lines[static_cast<size_t>(i)].text ? 1 : 0;
  }
  const std::string& text = *entry->lines[0].text;
  std::string out;
  for (size_t at = 0; at < text.size() && used < k_max_desc_lines - 1; at += k_info_width) {
    out += "!>" + text.substr(at, k_info_width) + '\n';
    ++used;
  }
  return out;
}

}  // namespace

std::string list_entry_text(const ListEntry* entry) {
  if (entry->comment) {
    return ";" + *entry->comment + "\n";
  }
  bool text_below = false;
  std::string out = entry_line(entry, &text_below);
  if (text_below) {
    out += text_as_info_lines(entry);
  }
  for (int i = 1; i < entry->line_count && i < k_max_desc_lines; ++i) {
    const DescLine& line = entry->lines[static_cast<size_t>(i)];
    if (line.text) {
      out += line.kind == 0 ? "!>" : "!";
      out += *line.text;
      out += '\n';
    }
  }
  return out;
}

int list_entry_write(const ListEntry* entry, dos::File* list) {
  // One write per entry: an append cannot leave half an entry behind.
  return list->write_text(list_entry_text(entry)) ? 0 : -1;
}
