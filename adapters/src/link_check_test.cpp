// Links resolved through the tree as the kernel would: a lexical look at
// each target alone is fooled by a link that names another link.
#include "adapters/src/link_check.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/support/test_support.h"

namespace {

struct LinkCase {
  const char* what;
  std::vector<std::pair<std::string, std::string>> links;  // name, target; the last one is judged
  bool inside;
};

TEST(LinkCheck, ResolvesThroughTheLinksInside) {
  const std::vector<LinkCase> cases = {
      {"plain file beside it", {{"L", "A.TXT"}}, true},
      {"into a subdirectory", {{"L", "SUB/B.TXT"}}, true},
      {"up from a subdirectory", {{"SUB/L", "../A.TXT"}}, true},
      {"up and out", {{"SUB/L", "../../outside"}}, false},
      {"absolute", {{"L", "/etc"}}, false},
      {"a missing name, then up and out", {{"L", "nowhere/../../x"}}, false},
      {"a missing name that stays", {{"L", "nowhere/x"}}, true},
      // Each looks harmless alone: DOT is the top, and DOT/.. its parent.
      {"through a link to the top", {{"DOT", "."}, {"L", "DOT/.."}}, false},
      {"through a link into a subdirectory", {{"IN", "SUB"}, {"L", "IN/../A.TXT"}}, true},
      {"a loop", {{"X", "Y"}, {"Y", "X"}, {"L", "X"}}, false},
  };
  for (const LinkCase& c : cases) {
    SCOPED_TRACE(c.what);
    testing_support::TempDir t;
    testing_support::make_dirs(t / "top/SUB");
    testing_support::write_file(t / "top/A.TXT", "a");
    testing_support::write_file(t / "top/SUB/B.TXT", "b");
    for (const auto& [name, target] : c.links) {
      ASSERT_EQ(0, symlink(target.c_str(), (t / ("top/" + name)).c_str()));
    }
    int top = open((t / "top").c_str(), O_RDONLY | O_DIRECTORY);
    EXPECT_EQ(c.inside, adapter::link_stays_inside(top, c.links.back().first));
    close(top);
  }
}

}  // namespace
