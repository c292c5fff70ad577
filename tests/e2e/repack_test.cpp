// Repacks into another kind with Tavrod's adapters and Debian's arj and zip.
#include <gtest/gtest.h>

#include "tests/e2e/bbs_fixture.h"

namespace {

using e2e::Bbs;

bool contains(const std::string& text, const std::string& what) {
  return text.find(what) != std::string::npos;
}

/// A BBS that repacks into ZIP; `after_pack` and `before_unpack` are shell
/// lines that the packer and the ZIP unpacker run (to hold a run there).
void repack_bbs(Bbs* bbs, const std::string& after_pack = "", const std::string& before_unpack = "") {
  bbs->set("ARJ_UTIL", e2e::adapter("arj"));
  bbs->set("REPACK", "ZIP");
  bbs->program("packer", "\"" + e2e::adapter("pkzip") + "\" \"$@\"\nrc=$?\n" + after_pack +
                             "exit $rc\n");
  bbs->set("ZIP_PACK_UTIL", bbs->bin + "/packer");
  bbs->program("pkunzip", before_unpack + "unzip -o -q \"$3\" -d \"$4\"\n");
}

bool is_zip(const std::string& path) {
  return testing_support::run({"unzip", "-tqq", path}).status == 0;
}

TEST(Repack, AnUploadThatKeepsItsNameIsReplacedNotDeleted) {
  // An ARJ archive with the ZIP extension: the new ZIP takes its own name.
  Bbs bbs;
  repack_bbs(&bbs);
  bbs.put("UPLOAD/X.ZIP", e2e::make_arj("DOC.TXT", "an ARJ under a ZIP name\n"));
  bbs.put_text("UPLOAD/FILES.BBS", "X.ZIP X.ZIP renamed\n");
  testing_support::RunResult r = bbs.run();
  EXPECT_EQ(0, r.status) << r.out;
  EXPECT_TRUE(is_zip(bbs.at("FILES/X.ZIP")));
  EXPECT_EQ("C:\\FILES\\X.ZIP X.ZIP renamed\n", bbs.text("FILES/FILES.BBS"));
  EXPECT_FALSE(contains(bbs.log(), "Unable to copy")) << bbs.log();
}

}  // namespace
