// Callers and other local users cannot make Tavrod lose, overwrite or
// publish files: links where Tavrod writes, uploads named like its own
// files, entries whose path leads out of the upload area, trees too deep to
// remove, a BBS that appends to the list while a run walks it, and runs that
// are broken or killed after filing some uploads. Each case checks, with a
// digest of the whole test tree and of a sentinel tree beside it, that
// nothing changed but what it expects.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "tests/e2e/bbs_fixture.h"
#include "tests/e2e/process_tree.h"
#include "tests/e2e/tree_digest.h"

namespace {

using e2e::Bbs;
using testing_support::contains;
using testing_support::make_dirs;
using testing_support::read_file;
using testing_support::RunResult;
using testing_support::write_file;

const char* const k_secret = "root's secret\n";

/// A BBS with a good upload and a secret outside drive C:, readable by root
/// only, that no run may read, change or publish.
struct Attack {
  Attack() {
    make_dirs(bbs.dir / "outside");
    secret = bbs.dir / "outside/secret.txt";
    write_file(secret, k_secret);
    chmod(secret.c_str(), 0600);
    bbs.put("UPLOAD/GOOD.ZIP", e2e::make_zip({{"README.TXT", "good\n"}}));
    bbs.put_text("UPLOAD/FILES.BBS", "GOOD.ZIP GOOD.ZIP a good one\n");
  }
  std::vector<std::string> run_and_diff(std::set<std::string> expected) {
    expected.insert("c/TAVROD.LOG");
    return e2e::run_and_diff(bbs, expected, {}, &result);
  }
  /// Nothing of the secret reached any file of drive C:.
  bool secret_published() const {
    for (const auto& [name, what] : e2e::tree_digest(bbs.root)) {
      std::string path = bbs.root + "/" + name;
      struct stat st;
      if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
          contains(read_file(path), "root's secret")) {
        return true;
      }
    }
    return false;
  }
  Bbs bbs;
  std::string secret;
  RunResult result;
};

TEST(Attacks, LinksWhereTavrodWritesAreNeverFollowed) {
  struct Case {
    const char* what;
    const char* link;     // below drive C:
    const char* setting;  // a configuration line that makes Tavrod use it
    int status;
  };
  const Case cases[] = {
      {"temporary list", "$TAVROD$.TMP", "", 3},
      {"sort output", "$TAVROD$.SRT", "SORT", 3},
      {"run record", "$TAVROD$.RUN", "", 3},
      {"head insertion", "FILES/$TAVROD$.!2!", "MOVEAREA C:\\FILES\\FILES.BBS Begin", 6},
      {"destination list", "FILES/FILES.BBS", "", 6},
      {"work directory", "WORK", "", 4},
      {"upload list", "UPLOAD/FILES.BBS", "", 3},
      {"log", "TAVROD.LOG", "", 0},
  };
  for (const Case& c : cases) {
    Attack a;
    std::string link = a.bbs.at(c.link);
    if (std::string(c.link) == "UPLOAD/FILES.BBS" || std::string(c.link) == "FILES/FILES.BBS") {
      unlink(link.c_str());
    }
    // The work directory points at a directory; every other link at the secret.
    std::string target = std::string(c.link) == "WORK" ? a.bbs.dir / "outside" : a.secret;
    ASSERT_EQ(0, symlink(target.c_str(), link.c_str())) << c.what;
    if (c.setting[0] != '\0') {
      std::string line = c.setting;
      size_t blank = line.find(' ');
      a.bbs.set(line.substr(0, blank), blank == std::string::npos ? "" : line.substr(blank + 1));
    }
    std::vector<std::string> changes = a.run_and_diff(
        {"c/UPLOAD/FILES.BBS", "c/UPLOAD/GOOD.ZIP", "c/FILES/GOOD.ZIP", "c/FILES/FILES.BBS"});
    EXPECT_EQ(c.status, a.result.status) << c.what << "\n" << a.result.out;
    EXPECT_EQ(k_secret, read_file(a.secret)) << c.what;
    struct stat st;
    ASSERT_EQ(0, stat(a.secret.c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 07777) << c.what;
    EXPECT_FALSE(a.secret_published()) << c.what;
    // The link itself is never written through: it is still a link to the secret.
    char buf[4096];
    ssize_t n = readlink(link.c_str(), buf, sizeof buf);
    EXPECT_EQ(target, std::string(buf, n > 0 ? static_cast<size_t>(n) : 0)) << c.what;
    EXPECT_TRUE(changes.empty()) << c.what << e2e::joined_changes(changes);
    if (std::string(c.link).find("FILES.BBS") != std::string::npos) {
      EXPECT_TRUE(contains(a.bbs.log(), "is a symbolic link: Tavrod ")) << c.what << a.bbs.log();
    }
  }
}

TEST(Attacks, AnUploadThatIsALinkOrAFifoIsMissing) {
  for (const char* kind : {"link", "fifo"}) {
    Attack a;
    a.bbs.set("COMMENTFILE", "C:\\ZIPCMT.TXT");
    a.bbs.put_text("ZIPCMT.TXT", "Our BBS\n");
    std::string zip = a.bbs.dir / "outside/private.zip";
    write_file(zip, e2e::make_zip({{"PRIVATE.TXT", k_secret}}));
    std::string upload = a.bbs.at("UPLOAD/EVIL.ZIP");
    if (std::string(kind) == "link") {
      ASSERT_EQ(0, symlink(zip.c_str(), upload.c_str()));
    } else {
      ASSERT_EQ(0, mkfifo(upload.c_str(), 0644));
    }
    a.bbs.put_text("UPLOAD/FILES.BBS", "EVIL.ZIP EVIL.ZIP mine\nGOOD.ZIP GOOD.ZIP a good one\n");
    std::vector<std::string> changes = a.run_and_diff(
        {"c/UPLOAD/FILES.BBS", "c/UPLOAD/GOOD.ZIP", "c/FILES/GOOD.ZIP", "c/FILES/FILES.BBS"});
    EXPECT_EQ(0, a.result.status) << kind << "\n" << a.result.out;
    EXPECT_TRUE(contains(a.bbs.log(), "? Missing file: c:\\UPLOAD\\EVIL.ZIP")) << a.bbs.log();
    EXPECT_TRUE(a.bbs.exists("FILES/GOOD.ZIP")) << kind;
    EXPECT_FALSE(a.secret_published()) << kind;
    EXPECT_TRUE(changes.empty()) << kind << e2e::joined_changes(changes);
  }
}

TEST(Attacks, NoUploadBecomesOrReplacesAListOrAFileOfTavrods) {
  struct Case {
    const char* name;    // the caller's upload
    bool list_there;     // the destination's list exists already
    int status;          // 6: not filed; 0: not even processed
  };
  const Case cases[] = {
      {"FILES.BBS", true, 6},     {"files.bbs", true, 6},   {"FILES.BBS", false, 6},
      {"TAVROD.LOG", false, 6},   {"$TAVROD$.!2!", false, 0}, {"IMGTEST.$$$", false, 0},
  };
  for (const Case& c : cases) {
    Attack a;
    // The upload area's own list has another name.
    a.bbs.set("UPLOADAREA", "C:\\UPLOAD\\UPLOADS.BBS");
    a.bbs.set("LOGFILE", "C:\\FILES\\TAVROD.LOG");
    if (!c.list_there) {
      unlink(a.bbs.at("FILES/FILES.BBS").c_str());
    } else {
      a.bbs.put_text("FILES/FILES.BBS", "OLD.ZIP OLD.ZIP the area's own\n");
    }
    a.bbs.put("UPLOAD/" + std::string(c.name), "OLD.ZIP OLD.ZIP a caller's list\n");
    a.bbs.put_text("UPLOAD/UPLOADS.BBS", std::string(c.name) + " " + c.name + " mine\n" +
                                              "GOOD.ZIP GOOD.ZIP a good one\n");
    std::vector<std::string> changes = a.run_and_diff(
        {"c/UPLOAD/UPLOADS.BBS", "c/UPLOAD/GOOD.ZIP", "c/FILES/GOOD.ZIP", "c/FILES/FILES.BBS",
         "c/FILES/TAVROD.LOG"});
    EXPECT_EQ(c.status, a.result.status) << c.name << "\n" << a.result.out;
    std::string log = a.bbs.text("FILES/TAVROD.LOG");
    EXPECT_TRUE(contains(log, "! {")) << c.name << "\n" << log;
    EXPECT_TRUE(a.bbs.exists("UPLOAD/" + std::string(c.name))) << c.name;
    EXPECT_TRUE(contains(a.bbs.text("UPLOAD/UPLOADS.BBS"), " mine\n")) << c.name;
    // The area's list holds its own entries and the good upload's, never
    // the caller's text.
    std::string files = a.bbs.text("FILES/FILES.BBS");
    EXPECT_FALSE(contains(files, "a caller's list")) << c.name << "\n" << files;
    EXPECT_TRUE(contains(files, "GOOD.ZIP")) << c.name << "\n" << files;
    EXPECT_TRUE(changes.empty()) << c.name << e2e::joined_changes(changes);
  }
}

TEST(Attacks, AnEntryWhosePathLeadsOutOfTheUploadAreaIsNotTouched) {
  Attack a;
  make_dirs(a.bbs.at("SRV"));
  write_file(a.bbs.at("SRV/SECRET.TXT"), k_secret);
  // A relative path from the current directory, a drive path, a path that
  // climbs out of the area, and a host path.
  const std::vector<std::string> entries = {
      "..\\c\\SRV\\SECRET.TXT SECRET.TXT one",
      "C:\\SRV\\SECRET.TXT SECRET.TXT two",
      "C:\\UPLOAD\\..\\SRV\\SECRET.TXT SECRET.TXT three",
      a.secret + " SECRET.TXT four",
  };
  std::string list;
  for (const std::string& e : entries) {
    list += e + "\r\n!a description line\r\n";
  }
  write_file(a.bbs.at("UPLOAD/FILES.BBS"), list + "GOOD.ZIP GOOD.ZIP a good one\r\n");
  std::vector<std::string> changes =
      a.run_and_diff({"c/UPLOAD/FILES.BBS", "c/UPLOAD/GOOD.ZIP", "c/FILES/GOOD.ZIP",
                      "c/FILES/FILES.BBS"});
  EXPECT_EQ(0, a.result.status) << a.result.out;
  // Written back as they were, byte for byte, and the good one filed.
  EXPECT_EQ(list, read_file(a.bbs.at("UPLOAD/FILES.BBS")));
  EXPECT_EQ(4u, testing_support::count(a.bbs.log(), "lies outside the upload area")) << a.bbs.log();
  EXPECT_TRUE(a.bbs.exists("FILES/GOOD.ZIP"));
  EXPECT_FALSE(contains(a.bbs.text("FILES/FILES.BBS"), "SECRET")) << a.bbs.text("FILES/FILES.BBS");
  EXPECT_TRUE(changes.empty()) << e2e::joined_changes(changes);
}

TEST(Attacks, ATreeTooDeepForOneUploadNeverSpoilsTheNext) {
  Attack a;
  // An unpacker that leaves a tree 300 directories deep, with a file at
  // the bottom; the next upload must be unpacked into an empty directory.
  a.bbs.program("pkunzip",
                "case \"$3\" in *DEEP*) cd \"$4\" || exit 9\n"
                "  i=0; while [ $i -lt 300 ]; do mkdir d && cd d || exit 9; i=$((i+1)); done\n"
                "  echo bottom > f; exit 0;;\nesac\n"
                "[ -z \"$(ls -A \"$4\")\" ] || { echo not empty >&2; exit 3; }\n"
                "unzip -o -q \"$3\" -d \"$4\"\n");
  a.bbs.put("UPLOAD/DEEP.ZIP", e2e::make_zip({{"X.TXT", "x\n"}}));
  a.bbs.put_text("UPLOAD/FILES.BBS", "DEEP.ZIP DEEP.ZIP deep\nGOOD.ZIP GOOD.ZIP a good one\n");
  RunResult r = a.bbs.run();
  EXPECT_EQ(0, r.status) << a.bbs.log();
  EXPECT_TRUE(a.bbs.exists("FILES/GOOD.ZIP")) << a.bbs.log();
  EXPECT_TRUE(a.bbs.exists("BAD/DEEP.ZIP")) << a.bbs.log();
  EXPECT_FALSE(a.bbs.exists("WORK"));
}

TEST(Attacks, WhatABbsAppendsWithoutALockWhileARunWalksIsKept) {
  Attack a;
  // The unpacker stands in for a BBS that appends entries while the run is
  // under way, one of them in two writes, as careless software does.
  const std::string appended = "NEW1.ZIP NEW1.ZIP came in meanwhile\r\n"
                               "NEW2.ZIP NEW2.ZIP came in half";
  const std::string rest = " and then the rest\r\n";
  a.bbs.program("pkunzip",
                "printf '%s' '" + appended + "' >> \"" + a.bbs.at("UPLOAD/FILES.BBS") + "\"\n"
                "unzip -o -q \"$3\" -d \"$4\"\n");
  a.bbs.program("scan", "printf '%s' '" + rest + "' >> \"" + a.bbs.at("UPLOAD/FILES.BBS") +
                            "\"\nexit 0\n");
  RunResult r = a.bbs.run();
  EXPECT_EQ(0, r.status) << a.bbs.log();
  EXPECT_TRUE(a.bbs.exists("FILES/GOOD.ZIP"));
  EXPECT_EQ(appended + rest, read_file(a.bbs.at("UPLOAD/FILES.BBS")));
}

/// A BBS of ten uploads whose unpacker holds at the sixth.
struct Interrupted {
  Interrupted() {
    std::string list;
    for (int i = 1; i <= 10; ++i) {
      std::string name = "U" + std::to_string(i) + ".ZIP";
      a.bbs.put("UPLOAD/" + name, e2e::make_zip({{"F.TXT", name}}));
      list += name + " " + name + " upload " + std::to_string(i) + "\n";
    }
    a.bbs.put_text("UPLOAD/FILES.BBS", list);
    a.bbs.program("pkunzip", "case \"$3\" in *U6.ZIP) " + e2e::hold_until_go(a.bbs, "held") +
                                 ";; esac\nunzip -o -q \"$3\" -d \"$4\"\n");
  }
  /// The entries of the upload list whose upload is not in the upload area.
  std::vector<std::string> stale() const {
    std::vector<std::string> out;
    for (int i = 1; i <= 10; ++i) {
      std::string name = "U" + std::to_string(i) + ".ZIP";
      if (contains(a.bbs.text("UPLOAD/FILES.BBS"), name + " " + name) &&
          !a.bbs.exists("UPLOAD/" + name)) {
        out.push_back(name);
      }
    }
    return out;
  }
  Attack a;
};

TEST(Attacks, ABreakLeavesNoEntryOfAnUploadFiledElsewhere) {
  e2e::adopt_orphans();
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    Interrupted t;
    int pid = t.a.bbs.start();
    ASSERT_TRUE(t.a.bbs.wait_for("held"));
    kill(pid, sig);
    e2e::let_go(t.a.bbs);
    EXPECT_EQ(1, t.a.bbs.finish(pid)) << sig;
    EXPECT_TRUE(t.stale().empty()) << sig << "\n" << t.a.bbs.text("UPLOAD/FILES.BBS");
    // The uploads after the break are still listed, as they were.
    EXPECT_TRUE(contains(t.a.bbs.text("UPLOAD/FILES.BBS"), "U7.ZIP U7.ZIP upload 7\n"));
    EXPECT_TRUE(contains(t.a.bbs.text("UPLOAD/FILES.BBS"), "U10.ZIP U10.ZIP upload 10\n"));
    EXPECT_TRUE(t.a.bbs.exists("FILES/U5.ZIP"));
    EXPECT_FALSE(t.a.bbs.exists("$TAVROD$.TMP"));
  }
}

TEST(Attacks, AfterAKillTheNextRunDropsTheEntriesOfFiledUploads) {
  e2e::adopt_orphans();
  Interrupted t;
  int pid = t.a.bbs.start();
  ASSERT_TRUE(t.a.bbs.wait_for("held"));
  kill(pid, SIGKILL);
  t.a.bbs.finish(pid);
  ASSERT_TRUE(e2e::wait_for_descendants(30));
  EXPECT_FALSE(t.stale().empty());  // the killed run could not rewrite its list
  e2e::let_go(t.a.bbs);
  RunResult next = t.a.bbs.run();
  EXPECT_EQ(0, next.status) << t.a.bbs.log();
  EXPECT_TRUE(t.stale().empty()) << t.a.bbs.text("UPLOAD/FILES.BBS");
  EXPECT_EQ("", t.a.bbs.text("UPLOAD/FILES.BBS"));
  EXPECT_FALSE(contains(t.a.bbs.log(), "? Missing file")) << t.a.bbs.log();
  for (int i = 1; i <= 10; ++i) {
    EXPECT_TRUE(t.a.bbs.exists("FILES/U" + std::to_string(i) + ".ZIP")) << i;
  }
}

}  // namespace
