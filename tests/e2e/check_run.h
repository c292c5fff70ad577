// tavrod --check run on a test BBS, with what it changed on the drive and
// in a TMPDIR of its own: a check must change nothing.
#pragma once

#include <string>
#include <vector>

#include "tests/e2e/bbs_fixture.h"
#include "tests/e2e/run_apart.h"

namespace e2e {

/// Runs --check with the configuration as it is and a TMPDIR of its own
/// beside the drive; the drive and that TMPDIR must come out unchanged.
struct CheckRun {
  explicit CheckRun(const Bbs& bbs, const std::vector<std::string>& env = {});
  ApartRun r;
  std::string before;  // tree_fingerprint of the drive before the run
  std::string after;   // and after it
  bool changed = true;
  std::string tmp_left;  // what the run left in its TMPDIR
};

}  // namespace e2e
