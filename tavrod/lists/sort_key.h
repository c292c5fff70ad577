// The sort's keys: 24 bytes an entry, built as the list is scanned.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

/// One entry's key. The name is held as twelve bytes, big-endian in
/// `name_high` and `name_low`: the base name upper-cased, a space, the
/// extension as written, spaces after it. Compared as integers that is the
/// byte order of base name and extension each padded with spaces, the
/// order of the fixed 11-character "%-8s%-3s" key for 8.3 names, and
/// it keeps longer names whole. `position` is where reading the entry
/// began; `length` (below k_copy) the bytes it takes from there when it is
/// copied as it stands, with k_copy set; an entry without k_copy is read
/// and written again.
struct SortKey {
  uint64_t name_high = 0;
  uint32_t name_low = 0;
  uint32_t length = 0;
  uint64_t position = 0;
};

const uint32_t k_copy = 0x80000000u;
/// Set in `length` when the entry's name is not the file name its path
/// ends in (a line whose fields were meant otherwise than they read, such
/// as a date of another form that makes the size the name): such an entry
/// names the same file as another only when both paths end in one name.
const uint32_t k_other_name = 0x40000000u;

/// The bytes the entry takes in the list.
inline uint32_t key_length(const SortKey& key) { return key.length & ~(k_copy | k_other_name); }

/// The key of the entry named `name` (`length` bytes, at most 12).
SortKey make_sort_key(const char* name, size_t length, off_t position);

/// The order of the sort: name, then the position, so that entries of one
/// name keep their order in the list and a sorted list sorts as it is.
bool sort_key_less(const SortKey& a, const SortKey& b);

/// The names of two keys are equal without regard to case.
bool same_file_name(const SortKey& a, const SortKey& b);

/// The key of the file name that the path of the entry `key` is about
/// ends in; false when it cannot be read.
using PathKeyOf = std::function<bool(const SortKey& key, SortKey* path)>;

/// Keeps the first key (in table order) of every file name, the names
/// compared without regard to case, in one pass over a hash table; the
/// table keeps its order. A key marked k_other_name is the duplicate only
/// of one so marked whose name and whose path's name (`path_key_of`; none:
/// it is no duplicate) are both its own. The new count.
size_t remove_duplicate_keys(std::vector<SortKey>& keys, const PathKeyOf& path_key_of = nullptr);

/// Sorts the table by sort_key_less.
void sort_keys(std::vector<SortKey>& keys);
