// Sorting a list by file name and removing entries that name a file twice.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

/// One entry's sort key: the base name (upper case) and the extension (as
/// written) of its `name`, the list position at which reading it begins and
/// the number of bytes the entry takes there. Keys compare field by field: each name part as unsigned bytes
/// padded with spaces (at least 8 and 3 wide), then the position as
/// decimal text. For 8.3 names in lists under 100,000,000 bytes that is
/// exactly the order of the fixed 19-character "%-8s%-3s%-8ld" key.
struct SortKey {
  char base[13] = {};
  char ext[13] = {};
  unsigned char base_len = 0;
  unsigned char ext_len = 0;
  off_t position = 0;
  off_t length = 0;
};

SortKey make_sort_key(const char* name, off_t position, off_t length = 0);

/// Byte order of two keys, as the fixed key's comparison.
bool sort_key_less(const SortKey& a, const SortKey& b);

/// Keeps the first key (in table order) of every file name, comparing base
/// name and extension without regard to case; returns the new count.
/// O(n log n).
size_t remove_duplicate_keys(std::vector<SortKey>& keys);

/// Sorts the table in place, ascending.
void sort_keys(std::vector<SortKey>& keys);

/// mode 0 sort, 1 remove duplicates, 2 both. Comment lines are carried to
/// the head of the output in their order. 0 done (output written and
/// flushed to disk), 1 the list cannot be opened, 2 the output cannot be
/// created or written (it is then removed), 4 out of memory (output removed).
/// The entries are written in windows of about `window_bytes` of list
/// text: each window reads the list once, in file order.
const off_t k_sort_window_bytes = 32 * 1024 * 1024;
int sort_file_list(const std::string& list_path, const std::string& output_path, int mode,
                   off_t window_bytes = k_sort_window_bytes);
