/*
 * Cuts the tool's output into lines, however the pieces fall, and writes each on as soon as it can
 * no longer belong to the summary. take() may run many times, then finish() once; only after that
 * does known_viruses() have a summary to search.
 */
#include "adapters/src/clamscan_output.h"

#include <unistd.h>

#include <cstdlib>

namespace adapter {
namespace {

const char* const k_marker = "----------- SCAN SUMMARY -----------\n";
const char* const k_count = "Known viruses: ";

void put(int fd, std::string* text) {
  size_t done = 0;
  while (done < text->size()) {
    ssize_t n = write(fd, text->data() + done, text->size() - done);
    if (n <= 0) {
      break;
    }
    done += static_cast<size_t>(n);
  }
  text->clear();
}

}  // namespace

void ClamscanOutput::take(const char* data, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    line += data[i];
    if (data[i] != '\n') {
      continue;
    }
    if (line == k_marker) {
      if (in_summary) {
        // The block before was no summary but a name's lines; the empty
        // line at its end belongs to this one.
        bool empty_line = held.size() >= 2 && held.compare(held.size() - 2, 2, "\n\n") == 0;
        held.resize(held.size() - (empty_line ? 1 : 0));
        put(fd, &held);
        held = empty_line ? "\n" : "";
      }
      in_summary = true;
      held += line;
    } else if (in_summary) {
      held += line;
    } else if (line == "\n") {
      // Of two empty lines in a row the first goes out and the newer one is held, since only the
      // line just before the marker belongs to the summary.
      put(fd, &held);
      held = line;
    } else {
      held += line;
      put(fd, &held);
    }
    line.clear();
  }
}

void ClamscanOutput::finish() {
  held += line;
  line.clear();
  if (in_summary) {
    summary = held;
    held.clear();
  } else {
    put(fd, &held);
  }
}

int64_t ClamscanOutput::known_viruses() const {
  // The leading line break lets the key match only at the start of a line.
  std::string key = std::string("\n") + k_count;
  size_t at = summary.find(key);
  if (at == std::string::npos) {
    return -1;
  }
  const char* digits = summary.c_str() + at + key.size();
  char* end = nullptr;
  long long count = std::strtoll(digits, &end, 10);
  // strtoll leaves `end` at `digits` when it finds no number.
  return end != digits && *digits != '-' ? count : -1;
}

}  // namespace adapter
