#include "tavrod/lists/sort_scan.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "tavrod/lists/list_scan.h"
#include "tavrod/lists/list_text.h"
#include "tavrod/lists/sort_threads.h"

namespace {

// Keys are gathered in blocks of this many, so that the table is never
// held twice while it grows.
const size_t k_key_block = 65536;
// A list shorter than this is scanned in one piece.
const off_t k_split_min = 4 * 1024 * 1024;
// Where the second half of a list begins is looked for in this many bytes.
const size_t k_split_look = 256 * 1024;

/// What the scan of one part of the list gathers.
struct KeyPart {
  std::vector<std::vector<SortKey>> blocks;
  size_t count = 0;
  std::vector<off_t> heads;  // comment lines and lines that are no entry, noted
  bool failed = false;
};

}  // namespace

off_t sorted_end(dos::File* list, off_t bytes) {
  off_t size = list->size();
  return bytes >= 0 ? std::min(size, bytes) : size;
}

SortKey path_name_key(const ListEntry* entry, const dos::File* list) {
  const char* path = nullptr;
  size_t length = 0;
  if (entry->read.as_written) {
    // The path is the line's first token, after the mark.
    const char* line = list->bytes_at(entry->read.first.start);
    size_t n = entry->read.first.length;
    size_t start = n > 0 && line[0] == '*' ? 1 : 0;
    size_t end = start;
    while (end < n && !is_list_blank(line[end])) {
      ++end;
    }
    path = line + start;
    length = end - start;
  } else if (entry->path) {
    path = entry->path->data();
    length = entry->path->size();
  }
  size_t name = length;
  while (name > 0 && path[name - 1] != '\\' && path[name - 1] != '/' && path[name - 1] != ':') {
    --name;
  }
  return make_sort_key(path + name, length - name, 0);
}

SortKey scanned_entry_key(const ListEntry* entry, const dos::File* list, off_t at) {
  const ItemInList& item = entry->read;
  off_t length = std::min<off_t>(item.end - at, k_other_name - 1);
  SortKey key =
      item.as_written
          ? make_sort_key(list->bytes_at(item.first.start) + item.name_at, item.name_length, at)
          : make_sort_key(entry->name, strnlen(entry->name, sizeof entry->name), at);
  key.length = static_cast<uint32_t>(length);
  if (item.as_written && item.first.start == at && item.end - at < static_cast<off_t>(k_other_name)) {
    key.length |= k_copy;
  }
  if (!same_file_name(key, path_name_key(entry, list))) {
    key.length |= k_other_name;
  }
  return key;
}

namespace {

/// Scans `list` from its position to its end. Comment lines and lines
/// that are no entry go to `out`, or are noted when there is none.
void scan_part(dos::File* list, dos::File* out, KeyPart* part) {
  EntryPtr entry(list_entry_new());
  if (!entry) {
    throw std::bad_alloc();
  }
  bool after_entry = false;
  for (;;) {
    off_t at = list->tell();
    int code = list_entry_scan(entry.get(), list);
    if (code == -1) {
      break;
    }
    if (code == 0) {
      if (part->blocks.empty() || part->blocks.back().size() == k_key_block) {
        part->blocks.emplace_back();
        part->blocks.back().reserve(k_key_block);
      }
      part->blocks.back().push_back(scanned_entry_key(entry.get(), list, at));
      ++part->count;
    } else if (stays_as_read(code, after_entry) && out != nullptr) {
      list_entry_write_as_read(entry.get(), list, out);
    } else if (stays_as_read(code, after_entry)) {
      part->heads.push_back(at);
    }
    after_entry = next_after_entry(code, after_entry);
    // An item only scanned has set nothing the next scan does not set.
    if (entry->read.parsed) {
      list_entry_clear(entry.get());
    }
  }
  part->failed = list->error();
}

/// A line beginning so may continue the entry above it, or be blank.
bool may_be_continued(char c) { return is_list_blank(c) || c == '!' || c == '*' || c == '\r' || c == '\n'; }

/// A place near the middle of the list's first `end` bytes where the walk
/// over the whole list begins an item, with no blank line before it: the
/// start of a line that begins as no description or blank line does, after
/// a line shorter than the line bound that is not blank either. 0 when
/// none is found.
off_t find_split(dos::File* list, off_t end) {
  if (end < k_split_min) {
    return 0;
  }
  std::vector<char> buf(k_split_look);
  off_t from = end / 2;
  size_t got = list->read_at(from, buf.data(), buf.size());
  const char* data = buf.data();
  const char* first_nl = static_cast<const char*>(std::memchr(data, '\n', got));
  size_t line = first_nl ? static_cast<size_t>(first_nl - data) + 1 : got;
  while (line < got) {
    const char* nl = static_cast<const char*>(std::memchr(data + line, '\n', got - line));
    if (nl == nullptr) {
      break;
    }
    size_t next = static_cast<size_t>(nl - data) + 1;
    size_t length = next - 1 - line;
    if (length > 0 && data[line + length - 1] == '\r') {
      --length;
    }
    if (length > 0 && length < k_line_max && !is_list_blank(data[line]) && next < got &&
        !may_be_continued(data[next])) {
      return from + static_cast<off_t>(next);
    }
    line = next;
  }
  return 0;
}

}  // namespace

void write_heads(dos::File* list, const std::vector<off_t>& heads, dos::File* out) {
  EntryPtr entry(list_entry_new());
  if (!entry) {
    throw std::bad_alloc();
  }
  for (off_t at : heads) {
    list->seek(at);
    list_entry_scan(entry.get(), list);
    list_entry_write_as_read(entry.get(), list, out);
    list_entry_clear(entry.get());
  }
}

namespace {

void take_blocks(KeyPart* part, std::vector<SortKey>* keys) {
  for (std::vector<SortKey>& block : part->blocks) {
    keys->insert(keys->end(), block.begin(), block.end());
    std::vector<SortKey>().swap(block);
  }
}

}  // namespace

bool collect_keys(dos::File* list, off_t bytes, dos::File* out, std::vector<SortKey>* keys) {
  off_t end = sorted_end(list, bytes);
  KeyPart first, second;
  off_t split = find_split(list, end);
  std::unique_ptr<dos::File> rest;
  if (split > 0) {
    rest = list->second_reader();
  }
  if (rest) {
    rest->set_read_limit(bytes);
    rest->seek(split);
    list->set_read_limit(split);
    run_in_parallel([&] { scan_part(list, out, &first); },
                    [&] { scan_part(rest.get(), nullptr, &second); });
    list->set_read_limit(bytes);
    if (!first.failed && !second.failed && out != nullptr) {
      write_heads(rest.get(), second.heads, out);
    }
  } else {
    scan_part(list, out, &first);
  }
  if (first.failed || second.failed || (rest && rest->error())) {
    return false;
  }
  keys->reserve(first.count + second.count);
  take_blocks(&first, keys);
  take_blocks(&second, keys);
  return true;
}
