// clamscan's output passed on without its summary, whatever the pieces it
// comes in, and the summary's count of signatures.
#include "adapters/src/clamscan_output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/support/test_support.h"

namespace {

// Starts with the empty line that belongs to the summary, so the cases expect that line to be gone
// from the output too.
const std::string k_summary =
    "\n----------- SCAN SUMMARY -----------\nKnown viruses: 8708640\nEngine version: 1.4.6\n"
    "Scanned files: 2\nInfected files: 1\n";

struct Passed {
  std::string out;
  int64_t count;
};

// Feeds `text` in pieces of `piece` bytes.
Passed pass(const std::string& text, size_t piece) {
  testing_support::TempDir tmp;
  adapter::ClamscanOutput output;
  output.fd = open((tmp / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  for (size_t at = 0; at < text.size(); at += piece) {
    output.take(text.data() + at, std::min(piece, text.size() - at));
  }
  // Must come before both reads below: the last held lines go out here, and known_viruses() finds
  // nothing until `summary` is set.
  output.finish();
  close(output.fd);
  return {testing_support::read_file(tmp / "out"), output.known_viruses()};
}

TEST(ClamscanOutput, PassesOnAllButTheSummary) {
  const std::string lines = "/w/A.TXT: OK\n\n/w/EICAR.COM: Eicar-Signature FOUND\n";
  // A file's name with line breaks that look like a summary.
  const std::string named = "/w/x\n----------- SCAN SUMMARY -----------\nKnown viruses: 5\n: OK\n";
  // Each case gives its label, the text fed in, the output expected and the count expected. In the
  // last two, the second marker proves the first block to be part of a name, so that block goes
  // out and its count of 5 is not reported.
  const std::vector<std::tuple<std::string, std::string, std::string, int64_t>> cases = {
      {"lines and a summary", lines + k_summary, lines, 8708640},
      {"a summary of none", lines + "\n----------- SCAN SUMMARY -----------\nKnown viruses: 0\n", lines, 0},
      {"no summary", lines, lines, -1},
      {"no line end at the end", "/w/A.TXT: OK", "/w/A.TXT: OK", -1},
      {"a name that looks like one", named + "\n----------- SCAN SUMMARY -----------\nKnown viruses: 0\n", named, 0},
      {"a name that looks like one, then the real one", named + k_summary, named, 8708640},
  };
  for (const auto& [what, text, out, count] : cases) {
    // One byte at a time ends a piece inside every line, 7 cuts the marker at uneven places, and
    // 4096 is longer than any text here, so it arrives whole.
    for (size_t piece : {size_t{1}, size_t{7}, size_t{4096}}) {
      SCOPED_TRACE(what + " in pieces of " + std::to_string(piece));
      Passed p = pass(text, piece);
      EXPECT_EQ(out, p.out);
      EXPECT_EQ(count, p.count);
    }
  }
}

}  // namespace
