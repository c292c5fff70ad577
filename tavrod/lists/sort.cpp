#include "tavrod/lists/sort.h"

#include <memory>
#include <new>
#include <vector>

#include "tavrod/dos/file.h"
#include "tavrod/dos/file_ops.h"
#include "tavrod/lists/list_entry.h"
#include "tavrod/lists/list_scan.h"
#include "tavrod/lists/sort_key.h"
#include "tavrod/lists/sort_scan.h"
#include "tavrod/lists/sort_window.h"

namespace {

/// Duplicates removed and nothing sorted: the list is written again in its
/// own order, every line that is no entry where it stood (a list in
/// sections keeps them), every entry whose key stayed. `keys` are in list
/// order. 0, 1 or 2 as write_sorted_entries.
int write_in_list_order(dos::File* list, dos::File* out, ListEntry* entry,
                        const std::vector<SortKey>& keys) {
  if (!list->seek(0)) {
    return 1;
  }
  size_t next = 0;
  bool after_entry = false;
  for (;;) {
    off_t at = list->tell();
    int code = list_entry_scan(entry, list);
    if (code == -1) {
      break;
    }
    bool keep = stays_as_read(code, after_entry);
    if (code == 0) {
      while (next < keys.size() && static_cast<off_t>(keys[next].position) < at) {
        ++next;
      }
      keep = next < keys.size() && static_cast<off_t>(keys[next].position) < list->tell();
    }
    if (keep && list_entry_write_as_read(entry, list, out) != 0) {
      list_entry_clear(entry);
      return 2;
    }
    after_entry = next_after_entry(code, after_entry);
    list_entry_clear(entry);
  }
  return list->error() ? 1 : 0;
}

/// 0, 1 (list unreadable), 2 (output not written) or 4 (no memory; a
/// failed allocation of the key table or a text throws bad_alloc).
int sort_open_files(dos::File* list, off_t bytes, dos::File* out, int mode, off_t window_bytes,
                    SortNotes* notes) {
  EntryPtr entry(list_entry_new());
  if (!entry) {
    return 4;
  }
  std::vector<SortKey> keys;
  std::vector<off_t> heads;
  // Unsorted, the lines that are no entry are written in their places.
  dos::File* heads_out = mode == 1 ? nullptr : out;
  if (notes != nullptr && collect_noted_keys(list, bytes, notes, &keys, &heads)) {
    if (heads_out != nullptr) {
      write_heads(list, heads, heads_out);
    }
  } else if (!collect_keys(list, bytes, heads_out, &keys)) {
    return 1;
  }
  if (mode == 1 || mode == 2) {
    remove_duplicate_keys(keys, [&](const SortKey& key, SortKey* path) {
      bool read = list->seek(static_cast<off_t>(key.position)) &&
                  list_entry_scan(entry.get(), list) == 0;
      if (read) {
        *path = path_name_key(entry.get(), list);
      }
      list_entry_clear(entry.get());
      return read;
    });
  }
  if (mode == 0 || mode == 2) {
    sort_keys(keys);
  }
  int written = mode == 1 ? write_in_list_order(list, out, entry.get(), keys)
                         : write_sorted_entries(list, out, entry.get(), keys, window_bytes);
  if (written != 0) {
    return written;
  }
  // The caller renames the output over the list.
  return out->sync() && out->close() ? 0 : 2;
}

int sort_list(const std::string& list_path, const dos::File* written, SortNotes* notes,
              const std::string& output_path, int mode, off_t bytes, off_t window_bytes) {
  std::unique_ptr<dos::File> list = dos::open_file(list_path, "rt", dos::k_share_deny_none);
  if (!list) {
    return 1;
  }
  if (written != nullptr && !dos::same_file(*list, *written)) {
    // Another file has taken the list's name: its keys are its own.
    std::vector<SortKey>().swap(notes->keys);
    notes = nullptr;
  }
  if (bytes >= 0) {
    list->set_read_limit(bytes);
  }
  std::unique_ptr<dos::File> out = dos::open_file(output_path, "wt", dos::k_share_deny_none);
  if (!out) {
    return 2;
  }
  int result = 4;
  try {
    result = sort_open_files(list.get(), bytes, out.get(), mode, window_bytes, notes);
  } catch (const std::bad_alloc&) {
    result = 4;
  }
  if (result != 0) {
    out.reset();
    dos::remove_file(output_path);
  }
  return result;
}

}  // namespace

int sort_file_list(const std::string& list_path, const std::string& output_path, int mode,
                   off_t bytes, off_t window_bytes) {
  return sort_list(list_path, nullptr, nullptr, output_path, mode, bytes, window_bytes);
}

int sort_written_list(const std::string& list_path, const dos::File& written, SortNotes* notes,
                      const std::string& output_path, int mode, off_t bytes, off_t window_bytes) {
  return sort_list(list_path, &written, notes, output_path, mode, bytes, window_bytes);
}
