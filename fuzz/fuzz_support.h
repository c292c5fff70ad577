// What the fuzz targets share: a scratch directory of their own, whole
// files, a way to split one input into parts, and the check that turns a
// broken property into a finding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz_support {

/// A directory made for this process under $TMPDIR (or /tmp) on first use
/// and removed with everything in it when the process ends normally (kept
/// when TAVROD_FUZZ_KEEP is set).
const std::string& scratch_dir();

/// scratch_dir() joined with a relative name.
std::string scratch(const std::string& name);

void write_file(const std::string& path, const std::string& bytes);
std::string read_file(const std::string& path);

/// Makes a directory (and its parents); true when it is there.
bool make_directory(const std::string& dir);

/// Removes everything inside `dir`, leaving `dir` itself.
void empty_directory(const std::string& dir);

/// An input taken apart from the front: a part is a 16-bit little-endian
/// length and that many bytes (fewer where the input ends first).
struct InputParts {
  InputParts(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  /// The next byte, or 0 when none is left.
  uint8_t byte();
  /// A part of at most `max` bytes announced by a 16-bit length.
  std::string part(size_t max = 0xFFFF);
  /// Everything that is left.
  std::string rest();

 private:
  const uint8_t* data_;
  size_t size_;
};

/// Reports a broken property on standard error and aborts, which libFuzzer
/// (and the replay program) count as a finding.
[[noreturn]] void fail(const char* file, int line, const char* what);

}  // namespace fuzz_support

#define FUZZ_CHECK(condition)                                   \
  do {                                                          \
    if (!(condition)) {                                         \
      fuzz_support::fail(__FILE__, __LINE__, #condition);       \
    }                                                           \
  } while (0)
