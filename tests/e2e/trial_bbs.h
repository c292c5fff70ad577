// A BBS for crash trials: 50 uploads bound for every area (accepted, bad
// archives, bad images, infected, repacked, missing), and the checks that
// must hold after a run was killed at any moment and after the next run.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/bbs_fixture.h"

namespace e2e {

/// The settings that change from trial to trial.
struct TrialVariant {
  bool at_head = false;        // MOVEAREA ... Begin
  bool bad_area = true;        // without BADARCAREA a bad upload is deleted
  bool infected_area = true;   // without INFECTEDAREA an infected one is
  bool sort = false;           // SORT and KILL_DUPES
  bool other_drive = false;    // the upload area on another file system
};

/// The variant of trial number `trial`: every combination comes round.
TrialVariant trial_variant(int trial);
std::string describe(const TrialVariant& variant);

enum class Fate { accepted, bad, infected, missing };

struct TrialUpload {
  std::string name;      // as listed: "U001.ARJ"
  std::string repacked;  // its name once repacked into ZIP, or ""
  Fate fate = Fate::accepted;
};

class TrialBbs {
 public:
  explicit TrialBbs(const TrialVariant& variant);

  /// The run in the background (see Bbs::start), and a run to its end.
  int start() const;
  testing_support::RunResult run() const;

  /// What is wrong with the files now. After a killed run (`completed`
  /// false) an upload may still be in the upload area and the documented
  /// temporary files may be left; after a completed run neither.
  std::vector<std::string> problems(bool completed) const;

  /// The environment entries of this trial's runs (its drives).
  const std::vector<std::string>& env() const { return env_; }
  /// The host directory of the upload area.
  std::string upload_dir() const;

  Bbs bbs;

 private:
  std::string area_dir(Fate fate) const;  // "" when the upload is deleted
  void lay_out();
  void check_lists(std::vector<std::string>* out) const;
  void check_upload(const TrialUpload& u, bool completed, std::vector<std::string>* out) const;
  void check_listed(bool completed, std::vector<std::string>* out) const;
  void check_leftovers(bool completed, std::vector<std::string>* out) const;

  TrialVariant variant_;
  // The upload area's drive when it is on another file system than $TMPDIR
  // (/dev/shm where there is one).
  std::unique_ptr<testing_support::TempDir> other_;
  std::vector<TrialUpload> uploads_;
  std::vector<std::string> env_;
};

/// Every line of the list is an entry with its description lines or a
/// comment line. False also when the list cannot be read.
bool list_parses(const std::string& host_path);

/// The names of the list's entries, upper-cased, in list order.
std::vector<std::string> listed_names(const std::string& host_path);

}  // namespace e2e
