// A power-loss view of real runs, watched with strace: every new list (the
// rewritten upload list, a head insertion, the sort output), every copy
// across file systems, every rewritten GIF and every repacked archive is on
// disk (fsync) before it is renamed into place; a list's replacement is
// still open and locked by the run when it takes the list's name; and a
// head insertion's new list is ready before the upload moves, so that the
// upload is never in the area unlisted for longer than between two renames.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "tests/e2e/syscall_trace.h"
#include "tests/e2e/trial_bbs.h"

namespace {

using e2e::base_name;
using e2e::Syscall;

std::string dir_name(const std::string& path) { return path.substr(0, path.rfind('/')); }

/// What a rename puts in place: one of the temporary files, a repacked
/// archive, or "" for any other rename (an upload that moves).
std::string kind_of(const std::string& from) {
  std::string base = base_name(from);
  for (const char* temp : {"$TAVROD$.TMP", "$TAVROD$.SRT", "$TAVROD$.!2!", "$TAVROD$.!3!",
                           "KESTRIVO.$$$"}) {
    if (base == temp) {
      return base;
    }
  }
  // A packing adapter's new archive leaves its directory for the target.
  bool packed = base_name(dir_name(from)).compare(0, 8, ".tavrod-") == 0 &&
                base.compare(0, 4, "new.") == 0;
  return packed ? "repacked archive" : "";
}

struct Findings {
  std::set<std::string> kinds;  // what was renamed into place
  std::vector<std::string> faults;
};

class TraceCheck {
 public:
  void see(const Syscall& c) {
    if (c.name == "fsync" || c.name == "fdatasync") {
      synced_.insert(c.paths[0]);
      synced_since_rename_[c.pid] = true;
    } else if (c.name == "openat") {
      open_[c.pid][c.fd] = c.paths[0];
      locked_[c.pid].erase(c.fd);
    } else if (c.name == "close") {
      open_[c.pid].erase(c.fd);
      locked_[c.pid].erase(c.fd);
    } else if (c.name == "flock" && c.args.find("LOCK_EX") != std::string::npos) {
      locked_[c.pid].insert(c.fd);
    } else if (c.paths.size() == 2) {
      see_rename(c);
    }
  }
  Findings findings;

 private:
  bool held(int pid, const std::string& path) {
    for (const auto& [fd, open_path] : open_[pid]) {
      if (open_path == path && locked_[pid].count(fd) != 0) {
        return true;
      }
    }
    return false;
  }

  void see_rename(const Syscall& c) {
    const std::string& from = c.paths[0];
    const std::string& to = c.paths[1];
    std::string kind = kind_of(from);
    if (!kind.empty()) {
      findings.kinds.insert(kind);
      if (synced_.count(from) == 0) {
        findings.faults.push_back(kind + " renamed to " + to + " before it was on disk");
      }
      synced_.erase(from);
    }
    bool list = base_name(to) == "FILES.BBS";
    if (list && !held(c.pid, from)) {
      findings.faults.push_back(kind + " took the name " + to + " while not held locked");
    }
    if (kind == "$TAVROD$.!2!" &&
        (dir_name(last_rename_to_[c.pid]) != dir_name(to) || synced_since_rename_[c.pid])) {
      findings.faults.push_back("the upload moved to " + last_rename_to_[c.pid] +
                                " long before its entry went into " + to);
    }
    last_rename_to_[c.pid] = to;
    synced_since_rename_[c.pid] = false;
  }

  std::set<std::string> synced_;
  std::map<int, std::map<int, std::string>> open_;
  std::map<int, std::set<int>> locked_;
  std::map<int, std::string> last_rename_to_;
  std::map<int, bool> synced_since_rename_;
};

Findings traced_run(const e2e::TrialVariant& variant) {
  e2e::TrialBbs trial(variant);
  trial.bbs.write_config();
  int status = -1;
  // A leak check cannot run under a tracer.
  std::vector<std::string> env = trial.env();
  env.push_back("ASAN_OPTIONS=detect_leaks=0");
  std::vector<Syscall> calls = e2e::trace_run({testing_support::built_program("tavrod")},
                                              trial.bbs.root, trial.bbs.environment(env), &status);
  EXPECT_EQ(0, status);
  std::vector<std::string> problems = trial.problems(true);
  EXPECT_TRUE(problems.empty()) << problems[0];
  TraceCheck check;
  for (const Syscall& c : calls) {
    check.see(c);
  }
  return check.findings;
}

TEST(Durability, EveryNewFileIsOnDiskBeforeItTakesItsName) {
  if (!e2e::strace_works()) {
    GTEST_SKIP() << "strace cannot trace here";
  }
  e2e::TrialVariant one_drive;
  one_drive.at_head = true;
  one_drive.sort = true;
  Findings same = traced_run(one_drive);
  for (const char* kind : {"$TAVROD$.TMP", "$TAVROD$.SRT", "$TAVROD$.!2!", "KESTRIVO.$$$",
                           "repacked archive"}) {
    EXPECT_EQ(1u, same.kinds.count(kind)) << kind << " was never renamed into place";
  }
  for (const std::string& fault : same.faults) {
    ADD_FAILURE() << fault;
  }

  // The upload area on another file system: the upload list, the sort
  // output and every accepted upload are copied beside their targets.
  e2e::TrialVariant two_drives = one_drive;
  two_drives.other_drive = true;
  Findings other = traced_run(two_drives);
  EXPECT_EQ(1u, other.kinds.count("$TAVROD$.!3!"));
  for (const std::string& fault : other.faults) {
    ADD_FAILURE() << fault;
  }
}

}  // namespace
