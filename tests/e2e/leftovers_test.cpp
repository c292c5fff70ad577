// Temporary files left by runs that were killed. A run removes what a
// killed run's record shows it made, and the adapters' scratch directories
// that nobody holds; a file that merely bears one of Tavrod's names is
// another program's, and stays.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/e2e/bbs_fixture.h"
#include "tests/e2e/process_tree.h"

namespace {

using e2e::Bbs;
using testing_support::contains;
using testing_support::read_file;

TEST(Leftovers, ARunRemovesUnheldScratchDirectoriesAndNoFileOfAnotherProgram) {
  Bbs bbs;
  bbs.put("UPLOAD/GOOD.ZIP", e2e::make_zip({{"A.TXT", "a"}}));
  bbs.put_text("UPLOAD/FILES.BBS", "GOOD.ZIP GOOD.ZIP a good one\n");
  // No run of Tavrod made these: they bear its names, nothing more.
  const std::vector<std::string> others = {
      "UPLOAD/$TAVROD$.!2!", "UPLOAD/KESTRIVO.$$$", "FILES/$TAVROD$.!3!", "BAD/$TAVROD$.!3!",
      "INFECTED/KESTRIVO.$$$", "UPLOAD/$TAVROD$.!3!", "FILES/KESTRIVO.$$$",
      "UPLOAD/.tavrod-Zz98Yx/new.zip"};
  for (const std::string& f : others) {
    testing_support::make_dirs(bbs.at(f.substr(0, f.rfind('/') + 1)));
    bbs.put(f, "kept");
  }
  testing_support::make_dirs(bbs.at("UPLOAD/.tavrod-Ab12Cd"));
  bbs.put("UPLOAD/.tavrod-Ab12Cd/new.zip", "left by an adapter that was killed");
  e2e::HeldLock dir(bbs.at("UPLOAD/.tavrod-Zz98Yx"));
  EXPECT_TRUE(dir.locked) << bbs.at("UPLOAD/.tavrod-Zz98Yx");
  testing_support::RunResult r = bbs.run();
  EXPECT_EQ(0, r.status) << r.out;
  EXPECT_FALSE(bbs.exists("UPLOAD/.tavrod-Ab12Cd"));
  for (const std::string& f : others) {
    EXPECT_EQ("kept", read_file(bbs.at(f))) << f;
  }
  EXPECT_TRUE(bbs.exists("FILES/GOOD.ZIP"));
}

TEST(Leftovers, TheCopyOfAKilledGifEditGoesAndTheNextEditWorks) {
  e2e::adopt_orphans();
  Bbs bbs;
  // An image utility killed half way through an edit leaves its copy.
  bbs.program("img", "case \"$1\" in\n"
                     "ADDGIFCMT) d=$(dirname \"$2\"); echo half > \"$d/KESTRIVO.\"'$$$'\n" +
                         e2e::hold_until_go(bbs, "editing") + ";;\n*) exit 0;;\nesac\n");
  bbs.set("ADD_GIF_COMMENT", bbs.at("CMT.TXT"));
  bbs.put("CMT.TXT", "stamped");
  bbs.put("UPLOAD/PIC.GIF", e2e::one_pixel_gif());
  bbs.put_text("UPLOAD/FILES.BBS", "PIC.GIF PIC.GIF a picture\n");
  bbs.put("FILES/KESTRIVO.$$$", "another program's");
  int pid = bbs.start();
  ASSERT_TRUE(bbs.wait_for("editing"));
  kill(pid, SIGKILL);
  bbs.finish(pid);
  e2e::let_go(bbs);
  ASSERT_TRUE(e2e::wait_for_descendants(30));
  ASSERT_TRUE(bbs.exists("UPLOAD/KESTRIVO.$$$"));

  bbs.set("IMAGE_UTIL", testing_support::built_program("kestrivo"));
  testing_support::RunResult r = bbs.run();
  EXPECT_EQ(0, r.status) << r.out;
  EXPECT_EQ(std::string::npos, bbs.log().find("? Unable to add GIF comment")) << bbs.log();
  EXPECT_NE(std::string::npos, read_file(bbs.at("FILES/PIC.GIF")).find("stamped"));
  EXPECT_FALSE(bbs.exists("UPLOAD/KESTRIVO.$$$"));
  EXPECT_EQ("another program's", read_file(bbs.at("FILES/KESTRIVO.$$$")));
}

// The image utility dies in its first edit while the run lives on: the
// run takes the copy it left away, and the next GIF gets its comment.
TEST(Leftovers, TheCopyOfAGifEditThatDiedGoesAtOnce) {
  Bbs bbs;
  bbs.program("img", "case \"$1\" in\n"
                     "ADDGIFCMT) if [ ! -e \"" + bbs.at("once") + "\" ]; then touch \"" + bbs.at("once") +
                         "\"; d=$(dirname \"$2\"); echo half > \"$d/KESTRIVO.\"'$$$'; kill -9 $$; fi;;\n"
                         "esac\nexec \"" + testing_support::built_program("kestrivo") + "\" \"$@\"\n");
  bbs.set("ADD_GIF_COMMENT", bbs.at("CMT.TXT"));
  bbs.put("CMT.TXT", "stamped");
  bbs.put("UPLOAD/A.GIF", e2e::one_pixel_gif());
  bbs.put("UPLOAD/B.GIF", e2e::one_pixel_gif());
  bbs.put_text("UPLOAD/FILES.BBS", "A.GIF A.GIF first\nB.GIF B.GIF second\n");
  testing_support::RunResult r = bbs.run();
  EXPECT_EQ(0, r.status) << r.out;
  EXPECT_FALSE(bbs.exists("UPLOAD/KESTRIVO.$$$"));
  EXPECT_TRUE(contains(bbs.log(), "? Removed c:\\UPLOAD\\KESTRIVO.$$$, which the image utility left\n"))
      << bbs.log();
  EXPECT_NE(std::string::npos, read_file(bbs.at("FILES/B.GIF")).find("stamped")) << bbs.log();
}

TEST(Leftovers, AnAdapterHoldsItsDirectoryAsLongAsItsToolRuns) {
  e2e::adopt_orphans();
  Bbs bbs;
  // A zip that waits to be let go, so that its adapter can be killed first.
  bbs.program("zip", e2e::hold_until_go(bbs, "started") + "exec /usr/bin/zip \"$@\"\n");
  testing_support::make_dirs(bbs.at("PACKME"));
  bbs.put("PACKME/A.TXT", "to pack");
  pid_t pid = fork();
  if (pid == 0) {
    setenv("TAVROD_TOOL_PATH", (bbs.bin + ":/usr/bin:/bin").c_str(), 1);
    execl(e2e::adapter("pkzip").c_str(), "pkzip", "-exm", "-r", "-p", bbs.at("UPLOAD/NEW.ZIP").c_str(),
          (bbs.at("PACKME") + "/*.*").c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_TRUE(bbs.wait_for("started"));
  std::string temp;
  DIR* d = opendir(bbs.at("UPLOAD").c_str());
  while (struct dirent* e = readdir(d)) {
    if (std::string(e->d_name).compare(0, 8, ".tavrod-") == 0) {
      temp = bbs.at("UPLOAD/" + std::string(e->d_name));
    }
  }
  closedir(d);
  ASSERT_FALSE(temp.empty());
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  // The adapter is gone, its tool is not: the directory is still held.
  int fd = open(temp.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  EXPECT_NE(0, flock(fd, LOCK_EX | LOCK_NB));
  bbs.put_text("UPLOAD/FILES.BBS", "");
  EXPECT_EQ(0, bbs.run().status);
  EXPECT_TRUE(testing_support::file_exists(temp));
  // Once the tool has ended too, the next run removes it.
  e2e::let_go(bbs);
  ASSERT_TRUE(e2e::wait_for_descendants(30));
  EXPECT_EQ(0, flock(fd, LOCK_EX | LOCK_NB));
  close(fd);
  EXPECT_EQ(0, bbs.run().status);
  EXPECT_FALSE(testing_support::file_exists(temp));
}

}  // namespace
