// clamscan's standard output, passed on to ours as it comes but for its
// summary: the block from "----------- SCAN SUMMARY -----------" on (and the
// empty line before it), which is held back and read for the number of
// signatures that the database loaded. A name of a scanned file may hold
// line breaks, so only the last such block counts as the summary: every
// line before it is passed on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace adapter {

struct ClamscanOutput {
  /// A piece of output as read: whole lines go out to `fd`, but for those
  /// that may belong to the summary.
  void take(const char* data, size_t size);
  /// At the tool's end: what was held back and is no summary goes out.
  void finish();
  /// "Known viruses: N" of the summary; -1 without a summary or a count.
  int64_t known_viruses() const;

  int fd = 1;
  std::string line;     // the line not yet ended
  std::string held;     // an empty line, or the summary as far as it came
  bool in_summary = false;
  std::string summary;  // once finished
};

}  // namespace adapter
