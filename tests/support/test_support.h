// Small helpers shared by the test binaries: temporary directories, whole
// files, and running a built program.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace testing_support {

/// A fresh directory under $TMPDIR, removed with everything in it (also
/// read-only parts) when the object goes.
struct TempDir {
  TempDir();
  /// The same below `base` instead; throws when it cannot be made there.
  explicit TempDir(const std::string& base);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  /// The directory joined with a relative name.
  std::string operator/(const std::string& name) const;
  std::string path;
};

void write_file(const std::string& path, const std::string& bytes);
std::string read_file(const std::string& path);
bool file_exists(const std::string& path);
/// True when `what` stands anywhere in `text` (a log, a program's output).
inline bool contains(const std::string& text, const std::string& what) {
  return text.find(what) != std::string::npos;
}
/// How many times `what` stands in `text`, overlapping ones too.
size_t count(const std::string& text, const std::string& what);
/// The last line of a text, without its line end.
std::string last_line(const std::string& text);
/// Seconds on the monotonic clock, for timing a run.
double now_seconds();
void make_dirs(const std::string& path);
/// Sets the mode of a file (tests of read-only and mode-000 entries).
void set_mode(const std::string& path, unsigned mode);

struct RunResult {
  int status = -1;  // exit status, or 128 + signal
  std::string out;  // standard output and standard error together
};

/// Runs `body` in a forked child, standard output and standard error
/// captured, standard input from /dev/null; the child exits 0 after `body`
/// unless `body` ends it itself.
RunResult run_in_child(const std::function<void()>& body);

/// Runs argv[0] (searched on PATH) in `cwd` with extra environment
/// entries ("NAME=value"), standard input from /dev/null, and waits.
RunResult run(const std::vector<std::string>& argv, const std::string& cwd = "",
              const std::vector<std::string>& env = {});

/// A built program: $TAVROD_BIN/name.
std::string built_program(const std::string& name);

/// A copy of `program` (links followed) in `dir`, under the same name, that
/// any user may run: the build tree may lie below a directory only its
/// owner may enter. The copy's path.
std::string copy_for_any_user(const std::string& program, const std::string& dir);
/// A file of the source tree: $TAVROD_SOURCE/relative.
std::string source_file(const std::string& relative);

}  // namespace testing_support
