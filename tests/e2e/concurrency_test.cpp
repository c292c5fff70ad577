// Runs that meet: a second tavrod on the same upload list is refused by its
// lock (LOCK ABORT) or waits for it (LOCK WAIT n), two runs in one current
// directory keep their temporary lists apart, and a busy BBS that appends
// entries to the upload list and to the destination list by the documented
// protocol while runs go on loses none and doubles none.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <random>

#include "tests/e2e/bbs_fixture.h"
#include "tests/e2e/process_tree.h"
#include "tests/e2e/real_tools.h"
#include "tests/e2e/syscall_trace.h"
#include "tests/e2e/tree_digest.h"
#include "tests/e2e/bbs_side.h"
#include "tests/e2e/trial_bbs.h"

namespace {

using e2e::Bbs;
using testing_support::contains;
using testing_support::now_seconds;
using testing_support::read_file;
using testing_support::write_file;
using Lines = std::vector<std::string>;

const char* const k_logs[] = {"TAVROD.LOG", "OTHER.LOG", "out.log", "calls.log"};

/// Every file below `dir` with its bytes, the logs left out.
void snapshot(const std::string& dir, std::map<std::string, std::string>* files) {
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) {
    return;
  }
  while (struct dirent* e = readdir(d)) {
    std::string name = e->d_name;
    bool log = std::find(std::begin(k_logs), std::end(k_logs), name) != std::end(k_logs);
    if (name == "." || name == ".." || log) {
      continue;
    }
    std::string path = dir + "/" + name;
    struct stat st;
    lstat(path.c_str(), &st);
    if (S_ISDIR(st.st_mode)) {
      (*files)[path + "/"] = "";
      snapshot(path, files);
    } else {
      (*files)[path] = read_file(path);
    }
  }
  closedir(d);
}

std::map<std::string, std::string> snapshot(const Bbs& bbs) {
  std::map<std::string, std::string> files;
  snapshot(bbs.dir.path, &files);
  return files;
}

/// A run that is held inside the unpack of A.ZIP until `release`.
struct HeldRun {
  explicit HeldRun(Bbs* area) : bbs(area) {
    bbs->program("pkunzip", "case \"$3\" in *A.ZIP) " + e2e::hold_until_go(*bbs, "held") +
                                ";; esac\nunzip -o -q \"$3\" -d \"$4\"\n");
    bbs->put("UPLOAD/A.ZIP", e2e::make_zip({{"A.TXT", "a"}}));
    bbs->put("UPLOAD/B.ZIP", e2e::make_zip({{"B.TXT", "b"}}));
    bbs->put_text("UPLOAD/FILES.BBS", ";uploads\nA.ZIP A.ZIP first\nB.ZIP B.ZIP second\n");
  }
  void start() {
    pid = bbs->start();
    ASSERT_TRUE(bbs->wait_for("held"));
  }
  int release() {
    e2e::let_go(*bbs);
    return bbs->finish(pid);
  }
  /// What the first run must have done, whatever the second did.
  void expect_done() const {
    EXPECT_EQ(";uploads\n", bbs->text("UPLOAD/FILES.BBS"));
    EXPECT_EQ("C:\\FILES\\A.ZIP A.ZIP first\nC:\\FILES\\B.ZIP B.ZIP second\n",
              bbs->text("FILES/FILES.BBS"));
    EXPECT_TRUE(bbs->exists("FILES/A.ZIP"));
    EXPECT_TRUE(bbs->exists("FILES/B.ZIP"));
    EXPECT_FALSE(bbs->exists("$TAVROD$.TMP"));
  }
  Bbs* bbs;
  int pid = 0;
};

TEST(Concurrency, ASecondRunOnTheListIsRefusedAndChangesNothing) {
  Bbs bbs;
  HeldRun first(&bbs);
  first.start();
  std::map<std::string, std::string> before = snapshot(bbs);
  testing_support::RunResult second = bbs.run();
  EXPECT_EQ(3, second.status) << second.out;
  // The reason too: an overlapping cron run mails this line.
  EXPECT_TRUE(contains(bbs.log(), "! Unable to open {C:\\UPLOAD\\FILES.BBS} for reading. (locked by "
                                  "another program)\n"))
      << bbs.log();
  EXPECT_TRUE(before == snapshot(bbs));
  EXPECT_EQ(0, first.release());
  first.expect_done();
}

// An upload that another program holds (the BBS still writing it) is there:
// it is kept for the next run and never reported as missing.
TEST(Concurrency, AnUploadHeldByAnotherProgramStaysForTheNextRun) {
  Bbs bbs;
  bbs.put("UPLOAD/HELD.ZIP", e2e::make_zip({{"A.TXT", "a\n"}}));
  bbs.put("UPLOAD/FREE.ZIP", e2e::make_zip({{"B.TXT", "b\n"}}));
  bbs.put_text("UPLOAD/FILES.BBS", "HELD.ZIP HELD.ZIP still coming\nFREE.ZIP FREE.ZIP done\n");
  {
    e2e::HeldLock held(bbs.at("UPLOAD/HELD.ZIP"));
    ASSERT_TRUE(held.locked);
    testing_support::RunResult r = bbs.run();
    EXPECT_EQ(0, r.status) << r.out;
    EXPECT_TRUE(contains(r.out, "HELD.ZIP     [in use] -> kept: c:\\UPLOAD\\HELD.ZIP is held by another "
                                "program: it stays for the next run\n"))
        << r.out;
    EXPECT_FALSE(contains(bbs.log(), "Missing file")) << bbs.log();
    EXPECT_EQ("c:\\UPLOAD\\HELD.ZIP HELD.ZIP still coming\n", bbs.text("UPLOAD/FILES.BBS"));
    EXPECT_TRUE(bbs.exists("FILES/FREE.ZIP"));
    testing_support::RunResult check = bbs.run({"--check"});
    EXPECT_TRUE(contains(check.out, "?   HELD.ZIP: in use by another program (c:\\UPLOAD\\HELD.ZIP): it "
                                    "stays listed\n"))
        << check.out;
  }
  EXPECT_EQ(0, bbs.run().status);
  EXPECT_EQ("", bbs.text("UPLOAD/FILES.BBS"));
  EXPECT_TRUE(bbs.exists("FILES/HELD.ZIP"));
}

TEST(Concurrency, ASecondRunThatWaitsGoesOnAfterTheFirst) {
  Bbs bbs;
  bbs.set("LOCK", "WAIT 30");
  HeldRun first(&bbs);
  first.start();
  std::map<std::string, std::string> before = snapshot(bbs);
  int second = bbs.start();
  sleep(2);
  int status = 0;
  EXPECT_EQ(0, waitpid(second, &status, WNOHANG)) << "the second run did not wait";
  EXPECT_TRUE(before == snapshot(bbs));
  EXPECT_EQ(0, first.release());
  EXPECT_EQ(0, bbs.finish(second));
  first.expect_done();
}

TEST(Concurrency, ASecondRunGivesUpAfterItsWait) {
  Bbs bbs;
  bbs.set("LOCK", "WAIT 2");
  HeldRun first(&bbs);
  first.start();
  std::map<std::string, std::string> before = snapshot(bbs);
  double begin = now_seconds();
  testing_support::RunResult second = bbs.run();
  double waited = now_seconds() - begin;
  EXPECT_EQ(3, second.status) << second.out;
  EXPECT_GE(waited, 2.0);
  EXPECT_LT(waited, 10.0);
  EXPECT_TRUE(before == snapshot(bbs));
  EXPECT_EQ(0, first.release());
  first.expect_done();
}

/// A second BBS area in the same drive, run from the same current
/// directory with OTHER.CFG.
void add_other_area(Bbs* bbs) {
  for (const char* d : {"UPLOAD2", "FILES2"}) {
    testing_support::make_dirs(bbs->at(d));
  }
  bbs->put("UPLOAD2/C.ZIP", e2e::make_zip({{"C.TXT", "c"}}));
  bbs->put_text("UPLOAD2/FILES.BBS", "C.ZIP C.ZIP third\n");
  std::vector<std::string> saved = bbs->config;
  bbs->set("UPLOADAREA", "C:\\UPLOAD2\\FILES.BBS");
  bbs->set("MOVEAREA", "C:\\FILES2\\FILES.BBS");
  bbs->set("WORKPATH", "C:\\WORK2");
  bbs->set("LOGFILE", "C:\\OTHER.LOG");
  bbs->write_config("OTHER.CFG");
  bbs->config = saved;
}

TEST(Concurrency, TwoRunsInOneDirectoryKeepTheirTemporaryListsApart) {
  for (const char* lock : {"ABORT", "WAIT 30"}) {
    Bbs bbs;
    bbs.set("LOCK", lock);
    HeldRun first(&bbs);
    add_other_area(&bbs);
    first.start();
    std::map<std::string, std::string> before = snapshot(bbs);
    int second = bbs.start_with({"OTHER.CFG"});
    if (std::string(lock) == "ABORT") {
      EXPECT_EQ(3, bbs.finish(second));
      EXPECT_TRUE(contains(bbs.text("OTHER.LOG"),
                           "! Unable to open {$TAVROD$.RUN}: another run uses this directory\n"))
          << bbs.text("OTHER.LOG");
      EXPECT_TRUE(before == snapshot(bbs));
      EXPECT_EQ(0, first.release());
      first.expect_done();
      EXPECT_EQ("C.ZIP C.ZIP third\n", bbs.text("UPLOAD2/FILES.BBS"));
      continue;
    }
    sleep(1);
    EXPECT_TRUE(before == snapshot(bbs)) << lock;
    EXPECT_EQ(0, first.release());
    EXPECT_EQ(0, bbs.finish(second));
    first.expect_done();
    EXPECT_EQ("", bbs.text("UPLOAD2/FILES.BBS"));
    EXPECT_EQ("C:\\FILES2\\C.ZIP C.ZIP third\n", bbs.text("FILES2/FILES.BBS"));
  }
}

/// A run over A.ZIP and B.ZIP (below `header`) killed while it unpacks B:
/// A is filed, and the upload list still names it.
void killed_once_a_is_filed(const Bbs& bbs, const std::string& header) {
  bbs.program("pkunzip", "case \"$3\" in *B.ZIP) " + e2e::hold_until_go(bbs, "held") +
                             ";; esac\nunzip -o -q \"$3\" -d \"$4\"\n");
  bbs.put("UPLOAD/A.ZIP", e2e::make_zip({{"A.TXT", "a"}}));
  bbs.put("UPLOAD/B.ZIP", e2e::make_zip({{"B.TXT", "b"}}));
  bbs.put_text("UPLOAD/FILES.BBS", header + "A.ZIP A.ZIP first\nB.ZIP B.ZIP second\n");
  int pid = bbs.start();
  EXPECT_TRUE(bbs.wait_for("held"));
  kill(pid, SIGKILL);
  bbs.finish(pid);
  EXPECT_TRUE(e2e::wait_for_descendants(30));
}

// Two configurations that share a current directory: one is killed with an
// upload filed and its list not yet rewritten, the other runs next. The
// record keeps what the killed one filed until its own list is rewritten,
// so that its next run drops that entry instead of calling it missing.
TEST(Concurrency, AKilledRunsFiledUploadsOutliveARunOfAnotherConfiguration) {
  e2e::adopt_orphans();
  Bbs bbs;
  add_other_area(&bbs);
  killed_once_a_is_filed(bbs, ";uploads\n");
  ASSERT_TRUE(bbs.exists("FILES/A.ZIP"));

  testing_support::RunResult other = bbs.run({"OTHER.CFG"});
  EXPECT_EQ(0, other.status) << other.out;
  EXPECT_EQ("C:\\FILES2\\C.ZIP C.ZIP third\n", bbs.text("FILES2/FILES.BBS"));

  e2e::let_go(bbs);
  testing_support::RunResult next = bbs.run();
  EXPECT_EQ(0, next.status) << next.out << bbs.log();
  EXPECT_EQ(";uploads\n", bbs.text("UPLOAD/FILES.BBS"));
  EXPECT_EQ("C:\\FILES\\A.ZIP A.ZIP first\nC:\\FILES\\B.ZIP B.ZIP second\n", bbs.text("FILES/FILES.BBS"));
  EXPECT_EQ(Lines{}, e2e::leftovers(bbs.root));
}

// A run is killed once it has filed A.ZIP, before its list is rewritten;
// then A.ZIP is uploaded again and listed anew. The old entry is the filed
// upload's, not the new file's: it goes, and the new one keeps its own.
TEST(Concurrency, AnUploadOfAFiledNameAfterAKillKeepsOnlyItsOwnEntry) {
  e2e::adopt_orphans();
  Bbs bbs;
  killed_once_a_is_filed(bbs, "");
  ASSERT_TRUE(bbs.exists("FILES/A.ZIP"));
  bbs.put("UPLOAD/A.ZIP", e2e::make_zip({{"A2.TXT", "a new one"}}));
  std::string list = bbs.text("UPLOAD/FILES.BBS") + "A.ZIP A.ZIP again\n";
  bbs.put_text("UPLOAD/FILES.BBS", list);

  e2e::let_go(bbs);
  testing_support::RunResult next = bbs.run();
  EXPECT_EQ(6, next.status) << next.out << bbs.log();  // its name is taken there
  EXPECT_TRUE(contains(bbs.log(), "? Dropped the entry of c:\\UPLOAD\\A.ZIP: an earlier run had filed it\n"))
      << bbs.log();
  EXPECT_EQ("c:\\UPLOAD\\A.ZIP A.ZIP again\n", bbs.text("UPLOAD/FILES.BBS"));
  EXPECT_EQ("C:\\FILES\\A.ZIP A.ZIP first\nC:\\FILES\\B.ZIP B.ZIP second\n", bbs.text("FILES/FILES.BBS"));
}

// A run is killed after it noted A.ZIP as filed, before the move itself
// (strace holds the rename); then a new A.ZIP replaces the one that never
// left, with no entry of its own. The entry is the new file's now: it stays.
TEST(Concurrency, AnUploadReplacedBeforeAKilledRunCouldFileItKeepsItsEntry) {
  if (!e2e::strace_works()) {
    GTEST_SKIP() << "strace cannot trace here";
  }
  e2e::adopt_orphans();
  Bbs bbs;
  bbs.put("UPLOAD/A.ZIP", e2e::make_zip({{"A.TXT", "a"}}));
  bbs.put_text("UPLOAD/FILES.BBS", "A.ZIP A.ZIP first\n");
  bbs.prefix = {"strace", "-qq", "-o", "/dev/null", "-e", "trace=renameat2",
                "-e", "inject=renameat2:delay_enter=5000000:when=1"};
  int tracer = bbs.start();
  bool recorded = false;
  for (int i = 0; i < 3000 && !recorded; ++i) {
    recorded = bbs.exists("$TAVROD$.MOV") && contains(read_file(bbs.at("$TAVROD$.MOV")), "DONE");
    usleep(10000);
  }
  ASSERT_TRUE(recorded);
  usleep(300000);  // on to the rename, which strace holds
  int run = std::atoi(read_file("/proc/" + std::to_string(tracer) + "/task/" + std::to_string(tracer) +
                                "/children").c_str());
  ASSERT_GT(run, 0);
  kill(run, SIGKILL);
  bbs.finish(tracer);
  ASSERT_TRUE(e2e::wait_for_descendants(30));
  ASSERT_TRUE(bbs.exists("UPLOAD/A.ZIP"));
  ASSERT_FALSE(bbs.exists("FILES/A.ZIP"));
  // Replaced, as a BBS does: a new file under the name.
  bbs.put("NEW.ZIP", e2e::make_zip({{"A2.TXT", "a new one"}}));
  ASSERT_EQ(0, rename(bbs.at("NEW.ZIP").c_str(), bbs.at("UPLOAD/A.ZIP").c_str()));

  bbs.prefix.clear();
  testing_support::RunResult next = bbs.run();
  EXPECT_EQ(0, next.status) << next.out << bbs.log();
  EXPECT_FALSE(contains(bbs.log(), "? Dropped the entry")) << bbs.log();
  EXPECT_EQ("", bbs.text("UPLOAD/FILES.BBS"));
  EXPECT_EQ("C:\\FILES\\A.ZIP A.ZIP first\n", bbs.text("FILES/FILES.BBS"));
  EXPECT_TRUE(bbs.exists("FILES/A.ZIP"));
}

/// The BBS: puts uploads into the upload area and lists them, and adds
/// files to the destination area directly, at random moments.
[[noreturn]] void busy_bbs(const Bbs& bbs, int count) {
  std::mt19937 random(4711);
  std::uniform_int_distribution<int> pause(0, 40000);
  int restarts = 0;
  for (int i = 0; i < count; ++i) {
    char name[16];
    snprintf(name, sizeof name, "B%03d.TXT", i);
    write_file(bbs.at(std::string("UPLOAD/") + name), "an upload\r\n");
    bool ok = e2e::bbs_append(bbs.at("UPLOAD/FILES.BBS"),
                              std::string(name) + " " + name + " from the BBS\n", &restarts);
    if (i % 2 == 0) {
      snprintf(name, sizeof name, "D%03d.TXT", i);
      write_file(bbs.at(std::string("FILES/") + name), "added directly\r\n");
      ok = ok && e2e::bbs_append(bbs.at("FILES/FILES.BBS"),
                                 std::string(name) + " " + name + " added by the sysop\n", &restarts);
    }
    if (!ok) {
      _exit(1);
    }
    usleep(static_cast<useconds_t>(pause(random)));
  }
  write_file(bbs.dir / "restarts", std::to_string(restarts));
  _exit(0);
}

TEST(Concurrency, ABusyBbsLosesNoEntryAndDoublesNone) {
  const int count = 40;
  Bbs bbs;
  bbs.set("LOCK", "WAIT 10");
  bbs.put_text("FILES/FILES.BBS", ";files\n");
  std::string list = ";uploads\n";
  for (int i = 0; i < 5; ++i) {
    std::string name = "U" + std::to_string(i) + ".TXT";
    bbs.put("UPLOAD/" + name, "an early upload\r\n");
    list += name + " " + name + " waiting\n";
  }
  bbs.put_text("UPLOAD/FILES.BBS", list);
  // Runs at the end and at the head of the destination list, with a sort.
  bbs.write_config();
  std::vector<std::string> saved = bbs.config;
  bbs.set("MOVEAREA", "C:\\FILES\\FILES.BBS Begin");
  bbs.set("SORT", "");
  bbs.write_config("HEAD.CFG");
  bbs.config = saved;

  pid_t side = fork();
  if (side == 0) {
    busy_bbs(bbs, count);
  }
  std::mt19937 random(1995);
  std::uniform_int_distribution<int> gap(0, 300000);
  int side_status = -1;
  for (int round = 0; side_status < 0 || round < 2; ++round) {
    // Two runs at a time: the second waits for the first's list.
    int a = bbs.start_with({round % 2 ? "HEAD.CFG" : "TAVROD.CFG"});
    usleep(static_cast<useconds_t>(gap(random)));
    int b = bbs.start_with({round % 2 ? "TAVROD.CFG" : "HEAD.CFG"});
    EXPECT_EQ(0, bbs.finish(a)) << "round " << round;
    EXPECT_EQ(0, bbs.finish(b)) << "round " << round;
    int status = 0;
    if (side_status < 0 && waitpid(side, &status, WNOHANG) == side) {
      side_status = status;
    }
  }
  EXPECT_TRUE(WIFEXITED(side_status) && WEXITSTATUS(side_status) == 0);
  EXPECT_EQ(0, bbs.run().status);
  printf("[  busy  ] %d appends found a new list under the name after their wait\n",
         atoi(read_file(bbs.dir / "restarts").c_str()));

  EXPECT_EQ(";uploads\n", bbs.text("UPLOAD/FILES.BBS"));
  EXPECT_TRUE(e2e::list_parses(bbs.at("FILES/FILES.BBS")));
  EXPECT_EQ(0u, bbs.text("FILES/FILES.BBS").find(";files\n"));
  std::vector<std::string> listed = e2e::listed_names(bbs.at("FILES/FILES.BBS"));
  std::vector<std::string> expected;
  for (int i = 0; i < 5; ++i) {
    expected.push_back("U" + std::to_string(i) + ".TXT");
  }
  for (int i = 0; i < count; ++i) {
    char name[16];
    snprintf(name, sizeof name, "B%03d.TXT", i);
    expected.push_back(name);
    if (i % 2 == 0) {
      snprintf(name, sizeof name, "D%03d.TXT", i);
      expected.push_back(name);
    }
  }
  std::sort(listed.begin(), listed.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(expected, listed);
  for (const std::string& name : expected) {
    EXPECT_TRUE(bbs.exists("FILES/" + name)) << name;
    EXPECT_FALSE(bbs.exists("UPLOAD/" + name)) << name;
  }
}

}  // namespace
