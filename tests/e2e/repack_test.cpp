// Repacks into another kind with Tavrod's adapters and Debian's arj and zip:
// the old form of an upload goes only once its new form is listed, so that
// a run that is killed or stopped at any moment leaves the upload in the
// form its list names, and the next run finishes the repack.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include "tests/e2e/bbs_fixture.h"
#include "tests/e2e/process_tree.h"

namespace {

using e2e::Bbs;
using testing_support::contains;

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

TEST(Repack, KilledAfterThePackerTheNextRunFinishesTheRepack) {
  e2e::adopt_orphans();
  Bbs bbs;
  repack_bbs(&bbs, e2e::hold_until_go(bbs, "packed"));
  bbs.put("UPLOAD/OLD.ARJ", e2e::make_arj("DOC.TXT", "to repack\n"));
  bbs.put_text("UPLOAD/FILES.BBS", "OLD.ARJ OLD.ARJ an old one\n");
  int pid = bbs.start();
  ASSERT_TRUE(bbs.wait_for("packed"));
  kill(pid, SIGKILL);
  bbs.finish(pid);
  ASSERT_TRUE(e2e::wait_for_descendants(30));
  // The list still names the old form, and it is there; the new one waits.
  EXPECT_EQ("OLD.ARJ OLD.ARJ an old one\n", bbs.text("UPLOAD/FILES.BBS"));
  EXPECT_TRUE(bbs.exists("UPLOAD/OLD.ARJ"));
  EXPECT_TRUE(bbs.exists("UPLOAD/OLD.ZIP"));
  EXPECT_TRUE(bbs.exists("$TAVROD$.RPK"));

  e2e::let_go(bbs);
  testing_support::RunResult r = bbs.run();
  EXPECT_EQ(0, r.status) << r.out;
  EXPECT_FALSE(contains(bbs.log(), "! Error repacking")) << bbs.log();
  EXPECT_EQ("C:\\FILES\\OLD.ZIP OLD.ZIP an old one\n", bbs.text("FILES/FILES.BBS"));
  EXPECT_TRUE(is_zip(bbs.at("FILES/OLD.ZIP")));
  for (const char* gone : {"UPLOAD/OLD.ARJ", "UPLOAD/OLD.ZIP", "$TAVROD$.RPK"}) {
    EXPECT_FALSE(bbs.exists(gone)) << gone;
  }
}

/// Invisible mode: A.ARJ is repacked, then the run is held in B's unpack.
void start_invisible(Bbs* bbs, int* pid) {
  repack_bbs(bbs, "", "case \"$3\" in *B.ZIP) " + e2e::hold_until_go(*bbs, "unpacking") + ";; esac\n");
  bbs->set("PROCESSMODE", "INVISIBLE");
  bbs->put("UPLOAD/A.ARJ", e2e::make_arj("A.TXT", "first\n"));
  bbs->put("UPLOAD/B.ZIP", e2e::make_zip({{"B.TXT", "second\n"}}));
  bbs->put_text("UPLOAD/FILES.BBS", "*A.ARJ A.ARJ first\n*B.ZIP B.ZIP second\n");
  *pid = bbs->start();
  ASSERT_TRUE(bbs->wait_for("unpacking"));
}

TEST(Repack, InvisibleRunKilledLaterKeepsTheFormTheListNames) {
  e2e::adopt_orphans();
  Bbs bbs;
  int pid = 0;
  start_invisible(&bbs, &pid);
  kill(pid, SIGKILL);
  bbs.finish(pid);
  ASSERT_TRUE(e2e::wait_for_descendants(30));
  EXPECT_EQ("*A.ARJ A.ARJ first\n*B.ZIP B.ZIP second\n", bbs.text("UPLOAD/FILES.BBS"));
  EXPECT_TRUE(bbs.exists("UPLOAD/A.ARJ"));

  e2e::let_go(bbs);
  EXPECT_EQ(0, bbs.run().status);
  EXPECT_EQ("c:\\UPLOAD\\A.ZIP A.ZIP first\nc:\\UPLOAD\\B.ZIP B.ZIP second\n",
            bbs.text("UPLOAD/FILES.BBS"));
  EXPECT_TRUE(is_zip(bbs.at("UPLOAD/A.ZIP")));
  EXPECT_FALSE(bbs.exists("UPLOAD/A.ARJ"));
  EXPECT_FALSE(bbs.exists("$TAVROD$.RPK"));
}

TEST(Repack, BreakLeavesTheListAndTheFormItNames) {
  Bbs bbs;
  int pid = 0;
  start_invisible(&bbs, &pid);
  kill(pid, SIGINT);
  e2e::let_go(bbs);
  EXPECT_EQ(1, bbs.finish(pid));
  EXPECT_EQ("*A.ARJ A.ARJ first\n*B.ZIP B.ZIP second\n", bbs.text("UPLOAD/FILES.BBS"));
  EXPECT_TRUE(bbs.exists("UPLOAD/A.ARJ"));
  EXPECT_FALSE(bbs.exists("UPLOAD/A.ZIP"));
  EXPECT_FALSE(bbs.exists("$TAVROD$.RPK"));
}

}  // namespace
