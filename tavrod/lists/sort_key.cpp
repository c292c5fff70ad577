#include "tavrod/lists/sort_key.h"

#include <algorithm>
#include <cstring>

#include "tavrod/lists/byte_words.h"
#include "tavrod/lists/sort_threads.h"

namespace {

// A table as long as this is kept as it is.
const size_t k_keys_max = 0xffffffffu;

/// The high bit of each byte that is 0; exact up to the first one.
uint64_t zero_bytes(uint64_t v) { return (v - k_byte_ones) & ~v & k_byte_highs; }

/// Byte `at` of the twelve set to a space.
void set_space(uint64_t* high, uint64_t* low, size_t at) {
  uint64_t* word = at < 8 ? high : low;
  unsigned shift = static_cast<unsigned>(at % 8) * 8;
  *word = (*word & ~(0xffULL << shift)) | (static_cast<uint64_t>(' ') << shift);
}

}  // namespace

SortKey make_sort_key(const char* name, size_t length, off_t position) {
  // The twelve bytes are the name itself with its first dot turned into a
  // space and the base name before it upper-cased: no name holds a space,
  // and the space sorts as the padding of a shorter base name does.
  length = std::min<size_t>(length, 12);
  uint64_t high = k_byte_ones * ' ';
  uint64_t low = high;
  size_t first = std::min<size_t>(length, 8);
  std::memcpy(&high, name, first);
  std::memcpy(&low, name + first, length - first);
  const uint64_t dots = k_byte_ones * '.';
  size_t base = length;
  if (uint64_t z = zero_bytes(high ^ dots)) {
    base = static_cast<size_t>(__builtin_ctzll(z)) / 8;
  } else if (uint64_t z2 = zero_bytes(low ^ dots)) {
    base = 8 + static_cast<size_t>(__builtin_ctzll(z2)) / 8;
  }
  if (base < length) {
    set_space(&high, &low, base);
  }
  // Upper case for the base name's bytes only: the low `base` bytes.
  uint64_t base_high = base >= 8 ? ~0ULL : (1ULL << (base * 8)) - 1;
  uint64_t base_low = base <= 8 ? 0 : (1ULL << ((base - 8) * 8)) - 1;
  high = (upper_case_word(high) & base_high) | (high & ~base_high);
  low = (upper_case_word(low) & base_low) | (low & ~base_low);
  SortKey key;
  key.name_high = __builtin_bswap64(high);
  key.name_low = __builtin_bswap32(static_cast<uint32_t>(low));
  key.position = static_cast<uint64_t>(position);
  return key;
}

bool same_file_name(const SortKey& a, const SortKey& b) {
  return upper_case_word(a.name_high) == upper_case_word(b.name_high) &&
         upper_case_word(a.name_low) == upper_case_word(b.name_low);
}

bool sort_key_less(const SortKey& a, const SortKey& b) {
  if (a.name_high != b.name_high) {
    return a.name_high < b.name_high;
  }
  if (a.name_low != b.name_low) {
    return a.name_low < b.name_low;
  }
  // Entries of one name keep their order in the list.
  return a.position < b.position;
}

namespace {

/// sort_key_less for std::sort, where a call through a pointer would not
/// be inlined.
struct KeyLess {
  bool operator()(const SortKey& a, const SortKey& b) const { return sort_key_less(a, b); }
};

}  // namespace

namespace {

// Tables shorter than this are worked on by one thread.
const size_t k_parallel_min = 65536;
// Marks a key that names a file an earlier key names (positions stay far
// below it).
const uint64_t k_duplicate = 1ULL << 63;

uint64_t name_hash(const SortKey& key) {
  uint64_t high = upper_case_word(key.name_high);
  uint64_t low = upper_case_word(key.name_low);
  uint64_t h = (high ^ (low * 0x9e3779b97f4a7c15ULL)) * 0xbf58476d1ce4e5b9ULL;
  return h ^ (h >> 31);
}

size_t slot_in(uint64_t hash, size_t slots) {
  return static_cast<size_t>((static_cast<unsigned __int128>(hash) * slots) >> 64);
}

/// A hash table of key numbers: a slot holds 0 (empty), or the number plus
/// one shifted over `shift` more bits of the name's hash, so that a probe
/// seldom reads a key of another name.
struct NameTable {
  uint32_t* slots = nullptr;
  size_t count = 0;
  unsigned shift = 0;
};

/// Marks every key of one half of the names (by the hash's lowest bit;
/// `half` -1: all of them) that follows a key of the same name, in one pass
/// in table order.
void mark_duplicates(std::vector<SortKey>& keys, int half, NameTable table) {
  const uint32_t print_mask = (1u << table.shift) - 1;
  // The table is far larger than a cache: its slots are fetched ahead.
  const size_t ahead = 16;
  for (size_t i = 0; i < keys.size(); ++i) {
    if (i + ahead < keys.size()) {
      uint64_t next = name_hash(keys[i + ahead]);
      if (half < 0 || static_cast<int>(next & 1) == half) {
        __builtin_prefetch(&table.slots[slot_in(next, table.count)]);
      }
    }
    uint64_t hash = name_hash(keys[i]);
    if ((half >= 0 && static_cast<int>(hash & 1) != half) || (keys[i].length & k_other_name) != 0) {
      continue;
    }
    uint32_t print = static_cast<uint32_t>(hash >> 1) & print_mask;
    size_t s = slot_in(hash, table.count);
    for (; table.slots[s] != 0; s = s + 1 == table.count ? 0 : s + 1) {
      uint32_t held = table.slots[s];
      if ((held & print_mask) == print && same_file_name(keys[(held >> table.shift) - 1], keys[i])) {
        keys[i].position |= k_duplicate;
        break;
      }
    }
    if (table.slots[s] == 0) {
      table.slots[s] = static_cast<uint32_t>(i + 1) << table.shift | print;
    }
  }
}

/// Upper-cased name words, for comparing names without regard to case.
struct UpperName {
  uint64_t high = 0;
  uint64_t low = 0;
  bool operator<(const UpperName& o) const { return high != o.high ? high < o.high : low < o.low; }
  bool operator==(const UpperName& o) const { return high == o.high && low == o.low; }
};

UpperName upper_name(const SortKey& key) {
  return {upper_case_word(key.name_high), upper_case_word(key.name_low)};
}

/// Marks every key of k_other_name that follows one of the same name whose
/// path ends in the same name too. Their paths are read only where two
/// such keys share a name, which is seldom.
void mark_other_name_duplicates(std::vector<SortKey>& keys, const PathKeyOf& path_key_of) {
  if (!path_key_of) {
    return;
  }
  struct Other {
    UpperName name;
    UpperName path;
    size_t index;
  };
  std::vector<Other> others;
  for (size_t i = 0; i < keys.size(); ++i) {
    if ((keys[i].length & k_other_name) != 0) {
      others.push_back({upper_name(keys[i]), {}, i});
    }
  }
  auto by_name = [](const Other& a, const Other& b) {
    return a.name == b.name ? a.index < b.index : a.name < b.name;
  };
  std::sort(others.begin(), others.end(), by_name);
  for (size_t from = 0; from < others.size();) {
    size_t to = from + 1;
    while (to < others.size() && others[to].name == others[from].name) {
      ++to;
    }
    if (to - from > 1) {
      // A path that cannot be read names no file that another does.
      for (size_t k = from; k < to; ++k) {
        SortKey path;
        others[k].path = path_key_of(keys[others[k].index], &path)
                             ? upper_name(path)
                             : UpperName{~0ULL, ~0ULL - others[k].index};
      }
      std::sort(others.begin() + static_cast<std::ptrdiff_t>(from),
                others.begin() + static_cast<std::ptrdiff_t>(to), [](const Other& a, const Other& b) {
                  return a.path == b.path ? a.index < b.index : a.path < b.path;
                });
      for (size_t k = from + 1; k < to; ++k) {
        if (others[k].path == others[k - 1].path) {
          keys[others[k].index].position |= k_duplicate;
        }
      }
    }
    from = to;
  }
}

}  // namespace

size_t remove_duplicate_keys(std::vector<SortKey>& keys, const PathKeyOf& path_key_of) {
  if (keys.size() < 2 || keys.size() >= k_keys_max) {
    return keys.size();
  }
  // Two thirds full at most; each half of the names has a part of its own.
  bool parallel = keys.size() >= k_parallel_min;
  size_t counts[2] = {keys.size(), 0};
  if (parallel) {
    counts[0] = 0;
    for (const SortKey& key : keys) {
      ++counts[name_hash(key) & 1];
    }
  }
  size_t slots[2] = {counts[0] + counts[0] / 2 + 1, counts[1] + counts[1] / 2 + 1};
  std::vector<uint32_t> table(slots[0] + slots[1], 0);
  unsigned shift = keys.size() < (1u << 26) ? 5 : 0;
  NameTable first{table.data(), slots[0], shift};
  NameTable second{table.data() + slots[0], slots[1], shift};
  if (parallel) {
    run_in_parallel([&] { mark_duplicates(keys, 0, first); },
                    [&] { mark_duplicates(keys, 1, second); });
  } else {
    mark_duplicates(keys, -1, first);
  }
  mark_other_name_duplicates(keys, path_key_of);
  size_t kept = 0;
  for (const SortKey& key : keys) {
    if ((key.position & k_duplicate) == 0) {
      keys[kept++] = key;
    }
  }
  keys.resize(kept);
  return kept;
}

void sort_keys(std::vector<SortKey>& keys) {
  if (keys.size() < k_parallel_min) {
    std::sort(keys.begin(), keys.end(), KeyLess());
    return;
  }
  // The median of a sample parts the table in two, sorted at once.
  std::vector<SortKey> sample;
  const size_t samples = 1023;
  for (size_t i = 0; i < samples; ++i) {
    sample.push_back(keys[i * (keys.size() - 1) / (samples - 1)]);
  }
  std::nth_element(sample.begin(), sample.begin() + samples / 2, sample.end(), KeyLess());
  const SortKey pivot = sample[samples / 2];
  auto middle = std::partition(keys.begin(), keys.end(),
                               [&pivot](const SortKey& key) { return KeyLess()(key, pivot); });
  run_in_parallel([&] { std::sort(keys.begin(), middle, KeyLess()); },
                  [&] { std::sort(middle, keys.end(), KeyLess()); });
}
