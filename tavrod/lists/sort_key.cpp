#include <algorithm>
#include <cstring>
#include <numeric>

#include "tavrod/dos/path_text.h"
#include "tavrod/lists/sort.h"

namespace {

/// Byte comparison of two texts padded with spaces to the same width.
int compare_padded(const char* a, size_t a_len, const char* b, size_t b_len, bool fold) {
  size_t n = std::max(a_len, b_len);
  for (size_t i = 0; i < n; ++i) {
    unsigned char ca = static_cast<unsigned char>(i < a_len ? a[i] : ' ');
    unsigned char cb = static_cast<unsigned char>(i < b_len ? b[i] : ' ');
    if (fold) {
      ca = static_cast<unsigned char>(dos::upper_char(static_cast<char>(ca)));
      cb = static_cast<unsigned char>(dos::upper_char(static_cast<char>(cb)));
    }
    if (ca != cb) {
      return ca < cb ? -1 : 1;
    }
  }
  return 0;
}

size_t decimal(off_t value, char* out) {
  char digits[24];
  size_t n = 0;
  unsigned long long v = static_cast<unsigned long long>(value);
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  for (size_t i = 0; i < n; ++i) {
    out[i] = digits[n - 1 - i];
  }
  return n;
}

/// Positions compare as their decimal text: 1000 before 200.
int compare_position(off_t a, off_t b) {
  if (a == b) {
    return 0;
  }
  char ta[24], tb[24];
  size_t na = decimal(a, ta);
  size_t nb = decimal(b, tb);
  if (na == nb) {
    return a < b ? -1 : 1;
  }
  return compare_padded(ta, na, tb, nb, false);
}

/// The same file: base name and extension equal without regard to case.
int compare_names(const SortKey& a, const SortKey& b) {
  int c = compare_padded(a.base, a.base_len, b.base, b.base_len, true);
  if (c != 0) {
    return c;
  }
  return compare_padded(a.ext, a.ext_len, b.ext, b.ext_len, true);
}

}  // namespace

SortKey make_sort_key(const char* name, off_t position, off_t length) {
  SortKey key;
  size_t len = strnlen(name, 12);
  const char* dot = static_cast<const char*>(std::memchr(name, '.', len));
  size_t base_len = dot ? static_cast<size_t>(dot - name) : len;
  for (size_t i = 0; i < base_len; ++i) {
    key.base[i] = dos::upper_char(name[i]);
  }
  key.base_len = static_cast<unsigned char>(base_len);
  if (dot) {
    size_t ext_len = len - base_len - 1;
    std::memcpy(key.ext, dot + 1, ext_len);
    key.ext_len = static_cast<unsigned char>(ext_len);
  }
  key.position = position;
  key.length = length;
  return key;
}

bool sort_key_less(const SortKey& a, const SortKey& b) {
  int c = compare_padded(a.base, a.base_len, b.base, b.base_len, false);
  if (c == 0) {
    c = compare_padded(a.ext, a.ext_len, b.ext, b.ext_len, false);
  }
  if (c == 0) {
    c = compare_position(a.position, b.position);
  }
  return c < 0;
}

size_t remove_duplicate_keys(std::vector<SortKey>& keys) {
  // Group equal names by a sort of indices; the lowest index of each group
  // is the first in the list, the one that stays.
  std::vector<size_t> order(keys.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::sort(order.begin(), order.end(), [&keys](size_t a, size_t b) {
    int c = compare_names(keys[a], keys[b]);
    return c != 0 ? c < 0 : a < b;
  });
  std::vector<bool> keep(keys.size(), false);
  for (size_t i = 0; i < order.size(); ++i) {
    if (i == 0 || compare_names(keys[order[i - 1]], keys[order[i]]) != 0) {
      keep[order[i]] = true;
    }
  }
  size_t kept = 0;
  for (size_t i = 0; i < keys.size(); ++i) {
    if (keep[i]) {
      keys[kept++] = keys[i];
    }
  }
  keys.resize(kept);
  return kept;
}

void sort_keys(std::vector<SortKey>& keys) { std::sort(keys.begin(), keys.end(), sort_key_less); }
