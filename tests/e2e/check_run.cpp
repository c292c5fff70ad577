/*
 * Fingerprints the drive before and after a --check run.
 */
#include "tests/e2e/check_run.h"

#include "tests/e2e/tree_digest.h"

namespace e2e {

CheckRun::CheckRun(const Bbs& bbs, const std::vector<std::string>& env) {
  std::string tmp = bbs.dir / "tmp";
  testing_support::make_dirs(tmp);
  // Written before the first fingerprint, or it would count as a change.
  bbs.write_config();
  before = tree_fingerprint(bbs.root);
  std::vector<std::string> full = env;
  full.push_back("TMPDIR=" + tmp);
  r = run_apart_as_is(bbs, {"--check"}, full);
  after = tree_fingerprint(bbs.root);
  changed = after != before;
  // -mindepth 1 leaves out tmp itself.
  tmp_left = testing_support::run({"find", tmp, "-mindepth", "1"}).out;
}

}  // namespace e2e
