// Any file as a file list: the walk of the processing loop (entries and
// comment lines written back, a line that is no entry kept as it was read,
// a stray description line kept unless an entry stands above it) must
// reach a fixed point after one
// pass: walking its own output writes the same bytes again. The walk that
// copies the entries it can copy writes what the walk that parses and
// builds every entry writes. The sort with duplicate removal, in small
// windows, is stable the same way and gives what one large window gives,
// and the keys noted by the walk give what the keys made from its output
// give.
#include <sys/types.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "tavrod/dos/file.h"
#include "tavrod/lists/list_entry.h"
#include "tavrod/lists/list_scan.h"
#include "tavrod/lists/sort.h"

namespace {

// One pass over `from` into `to`, as the processing loop makes it: in
// Invisible mode with nothing marked (`copy`: every item written as it was
// read), or with every entry parsed and built as for a processed upload.
// With `notes` the copying walk notes the keys of what it copies, and the
// new list stays open in `*kept`.
void walk(const std::string& from, const std::string& to, bool copy, SortNotes* notes = nullptr,
          std::unique_ptr<dos::File>* kept = nullptr) {
  std::unique_ptr<dos::File> in = dos::open_file(from, "rt", dos::k_share_deny_none);
  std::unique_ptr<dos::File> out = dos::open_file(to, "wt", dos::k_share_deny_none);
  FUZZ_CHECK(in && out);
  ListEntry* entry = list_entry_new();
  FUZZ_CHECK(entry != nullptr);
  bool after_entry = false;
  for (;;) {
    off_t start = in->tell();
    int code = copy ? list_entry_scan(entry, in.get()) : list_entry_read(entry, in.get());
    if (code == -1) {
      break;
    }
    FUZZ_CHECK(code >= 0 && code <= 3);
    FUZZ_CHECK(in->tell() > start);
    bool kept_line = code == 0 || stays_as_read(code, after_entry);
    after_entry = next_after_entry(code, after_entry);
    if (copy && kept_line) {
      off_t at = out->tell();
      FUZZ_CHECK(list_entry_write_as_read(entry, in.get(), out.get()) == 0);
      if (notes != nullptr && code == 0) {
        sort_note_entry(notes, entry, *in, at);
      }
    } else if (!copy && (code == 0 || code == 1)) {
      FUZZ_CHECK(entry->line_count >= 0 && entry->line_count <= k_max_desc_lines);
      FUZZ_CHECK(list_entry_write(entry, out.get()) == 0);
    } else if (!copy && kept_line) {
      FUZZ_CHECK(!entry->path);
      out->write_text(malformed_line_text(in.get(), start));
    }
    list_entry_clear(entry);
  }
  list_entry_free(entry);
  FUZZ_CHECK(!in->error());
  if (kept != nullptr) {
    FUZZ_CHECK(out->flush());
    *kept = std::move(out);
    return;
  }
  FUZZ_CHECK(out->close());
}

std::vector<std::string> sorted_lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    end = end == std::string::npos ? text.size() : end + 1;
    lines.push_back(text.substr(at, end - at));
    at = end;
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

/// Every line of `part` is a line of `whole`, in the same order.
bool is_line_subsequence(const std::string& part, const std::string& whole) {
  size_t at = 0;
  for (size_t from = 0; from < part.size();) {
    size_t end = part.find('\n', from);
    end = end == std::string::npos ? part.size() : end + 1;
    std::string line = part.substr(from, end - from);
    for (;;) {
      if (at >= whole.size()) {
        return false;
      }
      size_t next = whole.find('\n', at);
      next = next == std::string::npos ? whole.size() : next + 1;
      bool same = whole.compare(at, next - at, line) == 0;
      at = next;
      if (same) {
        break;
      }
    }
    from = end;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string input = fuzz_support::scratch("INPUT.BBS");
  static const std::string first = fuzz_support::scratch("FIRST.BBS");
  static const std::string second = fuzz_support::scratch("SECOND.BBS");
  static const std::string sorted = fuzz_support::scratch("SORTED.BBS");
  static const std::string resorted = fuzz_support::scratch("RESORTED.BBS");
  static const std::string noted = fuzz_support::scratch("NOTED.BBS");
  fuzz_support::write_file(input, std::string(reinterpret_cast<const char*>(data), size));

  walk(input, first, false);
  walk(input, second, true);
  std::string first_text = fuzz_support::read_file(first);
  FUZZ_CHECK(first_text == fuzz_support::read_file(second));
  walk(first, second, true);
  FUZZ_CHECK(first_text == fuzz_support::read_file(second));

  // Windows of a few entries make the sort read the list many times. A
  // sort alone moves lines but neither loses nor adds one.
  off_t window = static_cast<off_t>(1 + size % 512);
  FUZZ_CHECK(sort_file_list(first, sorted, 0, -1, window) == 0);
  FUZZ_CHECK(sorted_lines(fuzz_support::read_file(sorted)) == sorted_lines(first_text));
  // Duplicate removal alone keeps the list's order: what it writes is the
  // list less some of its lines, and a second pass changes nothing.
  FUZZ_CHECK(sort_file_list(first, sorted, 1, -1, window) == 0);
  FUZZ_CHECK(sort_file_list(sorted, resorted, 1, -1, window) == 0);
  std::string unduplicated = fuzz_support::read_file(sorted);
  FUZZ_CHECK(unduplicated == fuzz_support::read_file(resorted));
  FUZZ_CHECK(is_line_subsequence(unduplicated, first_text));
  FUZZ_CHECK(sort_file_list(first, sorted, 2, -1, window) == 0);
  FUZZ_CHECK(sort_file_list(sorted, resorted, 2, -1, window) == 0);
  std::string sorted_text = fuzz_support::read_file(sorted);
  FUZZ_CHECK(sorted_text == fuzz_support::read_file(resorted));
  FUZZ_CHECK(sort_file_list(first, resorted, 2) == 0);
  FUZZ_CHECK(sorted_text == fuzz_support::read_file(resorted));
  SortNotes notes;
  std::unique_ptr<dos::File> written;
  walk(input, noted, true, &notes, &written);
  FUZZ_CHECK(sort_written_list(noted, *written, &notes, resorted, 2, -1, window) == 0);
  FUZZ_CHECK(sorted_text == fuzz_support::read_file(resorted));
  return 0;
}
