// The sort's keys: 24 bytes an entry, built as the list is scanned.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <vector>

/// One entry's key. The name is held as twelve bytes, big-endian in
/// `name_high` and `name_low`: the base name upper-cased, a space, the
/// extension as written, spaces after it. Compared as integers that is the
/// byte order of base name and extension each padded with spaces, the
/// order of the fixed 19-character "%-8s%-3s%-8ld" key for 8.3 names, and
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

/// The key of the entry named `name` (`length` bytes, at most 12).
SortKey make_sort_key(const char* name, size_t length, off_t position);

/// The fixed key's order: name, then the position as decimal text (1000
/// before 200), which keeps list order among positions of one length.
bool sort_key_less(const SortKey& a, const SortKey& b);

/// Keeps the first key (in table order) of every file name, the names
/// compared without regard to case, in one pass over a hash table; the
/// table keeps its order. The new count.
size_t remove_duplicate_keys(std::vector<SortKey>& keys);

/// Sorts the table by sort_key_less.
void sort_keys(std::vector<SortKey>& keys);
