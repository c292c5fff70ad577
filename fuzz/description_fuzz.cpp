// Any file as FILE_ID.DIZ: the imported description has at most 254 lines
// of at most 45 characters, each an information line without control bytes
// but tab, and it loses no visible character of the file unless the line
// limit cut it short.
#include <string>

#include "fuzz/fuzz_support.h"
#include "tavrod/lists/description.h"
#include "tavrod/lists/list_entry.h"

namespace {

const int k_max_lines = 254;
const size_t k_width = 45;

bool is_blank(char c) { return c == ' ' || c == '\t'; }

bool is_control(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return (u < 0x20 && c != '\t') || u == 0x7F;
}

// The characters of the file that a description must keep: the text up to
// a Ctrl-Z, without line ends, control bytes and blanks.
std::string visible_text(const std::string& file) {
  std::string out;
  for (char c : file.substr(0, file.find('\x1A'))) {
    if (!is_blank(c) && !is_control(c)) {
      out += c;
    }
  }
  return out;
}

std::string visible_lines(const ListEntry& entry) {
  std::string out;
  for (int i = 0; i < entry.line_count; ++i) {
    for (char c : *entry.lines[static_cast<size_t>(i)].text) {
      if (!is_blank(c)) {
        out += c;
      }
    }
  }
  return out;
}

void check_lines(const ListEntry& entry) {
  FUZZ_CHECK(entry.line_count >= 0 && entry.line_count <= k_max_lines);
  for (int i = 0; i < k_max_desc_lines; ++i) {
    const DescLine& line = entry.lines[static_cast<size_t>(i)];
    if (i >= entry.line_count) {
      FUZZ_CHECK(!line.text);
      continue;
    }
    FUZZ_CHECK(line.text && line.kind == 0);
    FUZZ_CHECK(line.text->size() <= k_width);
    for (char c : *line.text) {
      FUZZ_CHECK(!is_control(c));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string work = fuzz_support::scratch("WORK");
  static bool made = fuzz_support::make_directory(work);
  FUZZ_CHECK(made);
  std::string file(reinterpret_cast<const char*>(data), size);
  fuzz_support::write_file(work + "/FILE_ID.DIZ", file);

  ListEntry* entry = list_entry_new();
  FUZZ_CHECK(entry != nullptr);
  // An old description, every line of which the import replaces.
  for (DescLine& line : entry->lines) {
    line.text = "old";
    line.kind = 1;
  }
  entry->line_count = k_max_desc_lines;
  FUZZ_CHECK(import_description(work, entry) == 0);
  check_lines(*entry);

  std::string kept = visible_lines(*entry);
  std::string want = visible_text(file);
  if (entry->line_count < k_max_lines) {
    FUZZ_CHECK(kept == want);
  } else {
    FUZZ_CHECK(want.compare(0, kept.size(), kept) == 0);
  }
  list_entry_clear(entry);
  list_entry_free(entry);
  return 0;
}
