#include "tavrod/lists/list_line_check.h"

#include <cstring>

#include "tavrod/lists/byte_words.h"
#include "tavrod/lists/list_text.h"

namespace {

const size_t k_name_max = 12;
// Fewer digits than the size field's limit, so that no value is clamped.
const size_t k_size_digits = 18;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

size_t token_end(const char* s, size_t n, size_t pos) {
  // Skip eight bytes at a time while none can be a blank.
  for (; pos + 8 <= n; pos += 8) {
    uint64_t low = bytes_below_0x21(load_word(s + pos));
    if (low != 0) {
      pos += static_cast<size_t>(__builtin_ctzll(low) >> 3);
      break;
    }
  }
  while (pos < n && !is_list_blank(s[pos])) {
    ++pos;
  }
  return pos;
}

bool has_lower_case(const char* s, size_t n) {
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    if (lower_case_bytes(load_word(s + i)) != 0) {
      return true;
    }
  }
  for (; i < n; ++i) {
    if (s[i] >= 'a' && s[i] <= 'z') {
      return true;
    }
  }
  return false;
}

/// One space at `pos`, then a character that is not blank: the writer's
/// separator, and not the end of the line.
bool one_space_at(const char* s, size_t n, size_t pos) {
  return pos + 1 < n && s[pos] == ' ' && !is_list_blank(s[pos + 1]);
}

/// The writer's decimal form of a value the size field holds ("0", or
/// digits without a leading zero after an optional minus), from `pos` to
/// a single space; the position of that space, or 0.
size_t size_as_written(const char* s, size_t n, size_t pos) {
  size_t i = pos + (s[pos] == '-' ? 1 : 0);
  size_t first = i;
  while (i < n && is_digit(s[i])) {
    ++i;
  }
  size_t digits = i - first;
  if (digits == 0 || digits > k_size_digits || (s[first] == '0' && i - pos != 1)) {
    return 0;
  }
  return one_space_at(s, n, i) ? i : 0;
}

/// A date the reader keeps as it is (two digits, dash, two digits, dash,
/// two digits) from `pos` on, then a single space.
bool date_as_written(const char* s, size_t n, size_t pos) {
  const char* d = s + pos;
  return one_space_at(s, n, pos + 8) && is_digit(d[0]) && is_digit(d[1]) && d[2] == '-' &&
         is_digit(d[3]) && is_digit(d[4]) && d[5] == '-' && is_digit(d[6]) && is_digit(d[7]);
}

/// The uploader and line 0's text from `pos` (not a blank) to the end:
/// only an uploader can come back otherwise (upper-cased, one space behind).
bool rest_as_written(const char* s, size_t n, size_t pos) {
  if (s[pos] != '\'') {
    return true;
  }
  const char* open = s + pos + 1;
  const char* close = static_cast<const char*>(std::memchr(open, '\'', n - pos - 1));
  if (close == nullptr) {
    return true;
  }
  if (has_lower_case(open, static_cast<size_t>(close - open))) {
    return false;
  }
  size_t after = static_cast<size_t>(close - s) + 1;
  return after == n || one_space_at(s, n, after);
}

/// The name from `pos` on, then the uploader and line 0's text.
bool name_and_rest_as_written(const char* s, size_t n, size_t pos, NameSpan* name) {
  size_t end = token_end(s, n, pos);
  if (end - pos > k_name_max) {
    return false;
  }
  *name = {pos, end - pos};
  return end == n || (one_space_at(s, n, end) && rest_as_written(s, n, end + 1));
}

}  // namespace

bool entry_line_as_written(const char* s, size_t n, NameSpan* name) {
  if (n == 0 || is_line_lead(s[0]) || s[0] == ';' || s[0] == '!' || (s[0] == '*' && n > 1 && s[1] == '!')) {
    return false;
  }
  size_t pos = s[0] == '*' ? 1 : 0;
  size_t end1 = token_end(s, n, pos);
  if (end1 == pos || !one_space_at(s, n, end1)) {
    return false;
  }
  size_t start2 = end1 + 1;
  if (!is_digit(s[start2]) && s[start2] != '-') {
    // No size: the name follows the path.
    return name_and_rest_as_written(s, n, start2, name);
  }
  size_t end2 = size_as_written(s, n, start2);
  if (end2 == 0) {
    // The name ends the line, or the parse decides.
    size_t end = token_end(s, n, start2);
    return end == n && name_and_rest_as_written(s, n, start2, name);
  }
  size_t start3 = end2 + 1;
  return date_as_written(s, n, start3) && name_and_rest_as_written(s, n, start3 + 9, name);
}

bool description_line_as_written(const char* s, size_t n) {
  if (n == 0 || s[0] != '!') {
    return false;
  }
  if (n >= 2 && s[1] == '>') {
    return n - 2 <= k_info_width;
  }
  return n - 1 <= k_desc_width;
}
