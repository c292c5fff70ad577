#include "tavrod/lists/sort.h"

#include <algorithm>
#include <memory>
#include <new>

#include "tavrod/dos/file.h"
#include "tavrod/dos/file_ops.h"
#include "tavrod/lists/list_entry.h"

namespace {

struct EntryDeleter {
  void operator()(ListEntry* entry) const {
    list_entry_clear(entry);
    list_entry_free(entry);
  }
};
using EntryPtr = std::unique_ptr<ListEntry, EntryDeleter>;

/// Key pass: one key per entry; comment lines and lines that are no entry
/// go straight to the output, so that the list keeps its header and loses
/// no line. False when the list cannot be read.
bool collect_keys(dos::File* list, dos::File* out, ListEntry* entry, std::vector<SortKey>* keys) {
  for (;;) {
    off_t at = list->tell();
    int code = list_entry_read(entry, list);
    if (code == -1) {
      break;
    }
    if (code == 0) {
      keys->push_back(make_sort_key(entry->name, at, list->tell() - at));
    } else if (code == 1) {
      list_entry_write(entry, out);
    } else if (code == 3) {
      out->write_text(malformed_line_text(list, at));
    }
    list_entry_clear(entry);
  }
  return !list->error();
}

/// Reads the entries of keys [first, last) in file order and writes them
/// in table order.
bool write_window(dos::File* list, dos::File* out, ListEntry* entry,
                  const std::vector<SortKey>& keys, size_t first, size_t last) {
  std::vector<size_t> order(last - first);
  for (size_t i = 0; i < order.size(); ++i) {
    order[i] = first + i;
  }
  std::sort(order.begin(), order.end(),
            [&keys](size_t a, size_t b) { return keys[a].position < keys[b].position; });
  std::vector<std::string> texts(last - first);
  for (size_t index : order) {
    list->seek(keys[index].position);
    // The list is unchanged since the key pass, so an entry stands here.
    if (list_entry_read(entry, list) == 0) {
      texts[index - first] = list_entry_text(entry);
    }
    list_entry_clear(entry);
  }
  if (list->error()) {
    return false;
  }
  for (const std::string& text : texts) {
    out->write_text(text);
  }
  return !out->error();
}

/// The entry texts of one window are held while it is written, so that a
/// sorted list is not read entry by entry at random places.
bool write_entries(dos::File* list, dos::File* out, ListEntry* entry,
                   const std::vector<SortKey>& keys, off_t window_bytes) {
  size_t first = 0;
  while (first < keys.size()) {
    size_t last = first;
    off_t bytes = 0;
    while (last < keys.size() && (last == first || bytes + keys[last].length <= window_bytes)) {
      bytes += keys[last].length;
      ++last;
    }
    if (!write_window(list, out, entry, keys, first, last)) {
      return false;
    }
    first = last;
  }
  return true;
}

/// 0, 1 (list unreadable), 2 (output not written) or 4 (no memory; a
/// failed allocation of the key table or a text throws bad_alloc).
int sort_open_files(dos::File* list, dos::File* out, int mode, off_t window_bytes) {
  EntryPtr entry(list_entry_new());
  if (!entry) {
    return 4;
  }
  std::vector<SortKey> keys;
  if (!collect_keys(list, out, entry.get(), &keys)) {
    return 1;
  }
  if (mode == 1 || mode == 2) {
    remove_duplicate_keys(keys);
  }
  if (mode == 0 || mode == 2) {
    sort_keys(keys);
  }
  if (!write_entries(list, out, entry.get(), keys, window_bytes)) {
    return list->error() ? 1 : 2;
  }
  // The caller renames the output over the list.
  return out->sync() && out->close() ? 0 : 2;
}

}  // namespace

int sort_file_list(const std::string& list_path, const std::string& output_path, int mode,
                   off_t window_bytes) {
  std::unique_ptr<dos::File> list = dos::open_file(list_path, "rt", dos::k_share_deny_none);
  if (!list) {
    return 1;
  }
  list->set_ctrl_z(dos::CtrlZ::LastByteOnly);
  std::unique_ptr<dos::File> out = dos::open_file(output_path, "wt", dos::k_share_deny_none);
  if (!out) {
    return 2;
  }
  int result = 4;
  try {
    result = sort_open_files(list.get(), out.get(), mode, window_bytes);
  } catch (const std::bad_alloc&) {
    result = 4;
  }
  if (result != 0) {
    out.reset();
    dos::remove_file(output_path);
  }
  return result;
}
