// Temporary files left by runs that were killed. Each is locked by its
// creator while it exists: a run removes those that nobody holds, wherever
// a run puts them, and never one that a live program holds.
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
using testing_support::read_file;

/// Holds a lock on a file or directory, as a live program does.
struct Held {
  explicit Held(const std::string& path) : fd(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    EXPECT_EQ(0, flock(fd, LOCK_EX)) << path;
  }
  ~Held() { close(fd); }
  int fd;
};

TEST(Leftovers, ARunRemovesTheTemporaryFilesThatNobodyHolds) {
  Bbs bbs;
  bbs.put("UPLOAD/GOOD.ZIP", e2e::make_zip({{"A.TXT", "a"}}));
  bbs.put_text("UPLOAD/FILES.BBS", "GOOD.ZIP GOOD.ZIP a good one\n");
  const std::vector<std::string> stale = {
      "$TAVROD$.SRT", "IMGTEST.$$$", "UPLOAD/$TAVROD$.!2!", "UPLOAD/KESTRIVO.$$$",
      "FILES/$TAVROD$.!2!", "FILES/$TAVROD$.!3!", "BAD/$TAVROD$.!3!", "INFECTED/KESTRIVO.$$$",
      "UPLOAD/.tavrod-Ab12Cd/new.zip"};
  const std::vector<std::string> live = {"UPLOAD/$TAVROD$.!3!", "FILES/KESTRIVO.$$$",
                                         "UPLOAD/.tavrod-Zz98Yx/new.zip"};
  for (const std::vector<std::string>* files : {&stale, &live}) {
    for (const std::string& f : *files) {
      testing_support::make_dirs(bbs.at(f.substr(0, f.rfind('/') + 1)));
      bbs.put(f, "left by a run");
    }
  }
  Held copy(bbs.at(live[0]));
  Held gif(bbs.at(live[1]));
  Held dir(bbs.at("UPLOAD/.tavrod-Zz98Yx"));
  testing_support::RunResult r = bbs.run();
  EXPECT_EQ(0, r.status) << r.out;
  for (const std::string& f : stale) {
    EXPECT_FALSE(bbs.exists(f)) << f;
  }
  EXPECT_FALSE(bbs.exists("UPLOAD/.tavrod-Ab12Cd"));
  for (const std::string& f : live) {
    EXPECT_EQ("left by a run", read_file(bbs.at(f))) << f;
  }
  EXPECT_TRUE(bbs.exists("FILES/GOOD.ZIP"));
}

TEST(Leftovers, AStaleGifCopyNoLongerStopsTheCommentEdit) {
  Bbs bbs;
  bbs.set("IMAGE_UTIL", testing_support::built_program("kestrivo"));
  bbs.set("ADD_GIF_COMMENT", bbs.at("CMT.TXT"));
  bbs.put("CMT.TXT", "stamped");
  const std::string gif = e2e::one_pixel_gif();
  // A GIF listed with its own directory, outside every area.
  testing_support::make_dirs(bbs.at("PICS"));
  bbs.put("PICS/PIC.GIF", gif);
  bbs.put("PICS/KESTRIVO.$$$", "the copy of an edit that was killed");
  bbs.put_text("UPLOAD/FILES.BBS", "C:\\PICS\\PIC.GIF PIC.GIF a picture\n");
  testing_support::RunResult r = bbs.run();
  EXPECT_EQ(0, r.status) << r.out;
  EXPECT_EQ(std::string::npos, bbs.log().find("? Unable to add GIF comment")) << bbs.log();
  EXPECT_NE(std::string::npos, read_file(bbs.at("FILES/PIC.GIF")).find("stamped"));
  EXPECT_FALSE(bbs.exists("PICS/KESTRIVO.$$$"));
}

TEST(Leftovers, AnAdapterHoldsItsDirectoryAsLongAsItsToolRuns) {
  e2e::adopt_orphans();
  Bbs bbs;
  // A zip that waits to be let go, so that its adapter can be killed first.
  bbs.program("zip", e2e::hold_until_go(bbs, "started") + "exec /usr/bin/zip \"$@\"\n");
  testing_support::make_dirs(bbs.at("WORK"));
  bbs.put("WORK/A.TXT", "to pack");
  pid_t pid = fork();
  if (pid == 0) {
    setenv("TAVROD_TOOL_PATH", (bbs.bin + ":/usr/bin:/bin").c_str(), 1);
    execl(e2e::adapter("pkzip").c_str(), "pkzip", "-exm", "-r", "-p", bbs.at("UPLOAD/NEW.ZIP").c_str(),
          (bbs.at("WORK") + "/*.*").c_str(), static_cast<char*>(nullptr));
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
