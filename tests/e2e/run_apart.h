// The built tavrod as cron runs it: no terminal, standard output and
// standard error apart, so that a test sees what a mailed report holds.
#pragma once

#include <string>
#include <vector>

#include "tests/e2e/bbs_fixture.h"

namespace e2e {

struct ApartRun {
  int status = -1;  // exit status, or 128 + signal
  std::string out;  // standard output
  std::string err;  // standard error
  double seconds = 0;
};

/// Writes TAVROD.CFG and runs tavrod with `args` in the drive's root, in
/// the environment of Bbs::run with `env` added. Standard error is kept
/// beside the drive, not on it.
ApartRun run_apart(const Bbs& bbs, const std::vector<std::string>& args = {},
                   const std::vector<std::string>& env = {});

/// The same with TAVROD.CFG left as it is, for a test that proves that the
/// run changed nothing on the drive.
ApartRun run_apart_as_is(const Bbs& bbs, const std::vector<std::string>& args = {},
                         const std::vector<std::string>& env = {});

}  // namespace e2e
