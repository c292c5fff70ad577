// A small BBS in a temporary directory, mapped as drive C:, with fake
// outside programs, for running the built tavrod end to end.
#pragma once

#include <sys/types.h>

#include <set>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace e2e {

/// DOS text: "\n" becomes "\r\n".
std::string to_dos(const std::string& text);
/// Back from DOS text: "\r\n" becomes "\n"; a lone "\r" stays.
std::string from_dos(const std::string& text);

/// Areas: C:\UPLOAD, C:\FILES, C:\BAD, C:\INFECTED, each with FILES.BBS;
/// the work directory C:\WORK; the log C:\TAVROD.LOG. Fake programs live in
/// bin/ and record their command lines in calls.log.
struct Bbs {
  Bbs();
  testing_support::TempDir dir;
  std::string root;  // drive C:
  std::string bin;   // fake programs
  std::vector<std::string> config;  // TAVROD.CFG lines
  /// Put in front of tavrod's command line (a wrapper such as prlimit).
  std::vector<std::string> prefix;
  /// Where tavrod runs, below the drive ("" for its root); it is then given
  /// the drive's TAVROD.CFG by a relative path.
  std::string run_dir;

  /// A path below the drive, "UPLOAD/FOO.ZIP".
  std::string at(const std::string& relative) const;
  /// Writes a file below the drive, with a fixed date (5 August 1995).
  void put(const std::string& relative, const std::string& bytes) const;
  /// Writes a DOS text file below the drive: "\n" becomes "\r\n".
  void put_text(const std::string& relative, const std::string& text) const;
  /// Reads a DOS text file below the drive, "\r\n" back to "\n".
  std::string text(const std::string& relative) const;
  bool exists(const std::string& relative) const;
  /// Waits up to thirty seconds for a file below the drive to appear.
  bool wait_for(const std::string& relative) const;

  /// A shell script in bin/.
  void program(const std::string& name, const std::string& body) const;
  /// The fake archivers, scanner and image utility used by default.
  void default_programs() const;
  /// Replaces or adds the configuration line that starts with `key`.
  void set(const std::string& key, const std::string& value);
  void remove(const std::string& key);

  /// Writes the configuration lines to TAVROD.CFG (or another file below
  /// the drive).
  void write_config(const std::string& name = "TAVROD.CFG") const;
  /// The environment of a run: the drive, the time zone, bin/ first on
  /// PATH, no adapters; then `env`, whose entries take precedence.
  std::vector<std::string> environment(const std::vector<std::string>& env = {}) const;
  /// Writes TAVROD.CFG and runs tavrod in the drive's root.
  testing_support::RunResult run(const std::vector<std::string>& args = {},
                                 const std::vector<std::string>& env = {}) const;
  /// The same in the background (output to out.log); `finish` waits and
  /// gives the exit status (128 + signal for a killed run).
  int start(const std::vector<std::string>& env = {}) const;
  /// The same with arguments, leaving the configuration files as they are
  /// (another run may be reading them).
  int start_with(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) const;
  int finish(int pid) const;
  std::string log() const { return text("TAVROD.LOG"); }
  std::string calls() const;
};

/// An exclusive flock on a file or directory for as long as the object
/// lives, as a live program holds one.
struct HeldLock {
  explicit HeldLock(const std::string& path);
  ~HeldLock();
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;
  int fd;
  bool locked;
};

/// Writes TAVROD.CFG, runs tavrod with `env` and returns what changed in
/// the whole test tree beyond `expected` (see tree_changes); calls.log and
/// the configuration that the run writes are always expected.
std::vector<std::string> run_and_diff(const Bbs& bbs, std::set<std::string> expected,
                                      const std::vector<std::string>& env,
                                      testing_support::RunResult* result);

/// A ZIP archive made with Debian's zip of the given files (name, bytes).
std::string make_zip(const std::vector<std::pair<std::string, std::string>>& files);

/// An ARJ archive made with Debian's arj of the given files (name, bytes).
std::string make_arj(const std::vector<std::pair<std::string, std::string>>& files);
/// The same of one file.
std::string make_arj(const std::string& name, const std::string& bytes);

/// The path of one of Tavrod's adapters ($TAVROD_LIBEXEC/name).
std::string adapter(const std::string& name);

/// Shell lines for a fake program that hold it there: they create `signal`
/// below the drive, then wait until let_go creates "go".
std::string hold_until_go(const Bbs& bbs, const std::string& signal);
void let_go(const Bbs& bbs);

/// A 1x1 GIF.
std::string one_pixel_gif();

}  // namespace e2e
