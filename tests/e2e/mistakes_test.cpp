// A mistyped setting or a name clash never destroys data: each case runs the
// built tavrod on a BBS in a temporary tree (drive C: mapped there, a sentinel
// tree beside it) and checks, with a digest of the whole tree before and
// after, that nothing changed but what the case expects.
#include <gtest/gtest.h>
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
using testing_support::RunResult;
using testing_support::write_file;

/// A BBS with one good upload listed, and a sentinel tree outside drive C:
/// that no run may touch.
struct Mistake {
  Mistake() {
    make_dirs(bbs.dir / "outside/deep");
    write_file(bbs.dir / "outside/deep/precious", "someone else's\n");
    bbs.put("UPLOAD/GOOD.ZIP", e2e::make_zip({{"README.TXT", "good\n"}}));
    bbs.put_text("UPLOAD/FILES.BBS", "GOOD.ZIP GOOD.ZIP a good one\n");
  }
  /// Runs tavrod and returns what changed beyond `expected` (the
  /// configuration that run() writes is always expected).
  std::vector<std::string> run_and_diff(const std::set<std::string>& expected,
                                        const std::vector<std::string>& env = {}) {
    return e2e::run_and_diff(bbs, expected, env, &result);
  }
  Bbs bbs;
  RunResult result;
};

TEST(Mistakes, AWorkPathThatHoldsWhatTavrodKeepsIsRefusedAndNothingIsTouched) {
  struct Case {
    const char* work;
    const char* why;
  };
  const Case cases[] = {
      {"C:\\", "root of drive C"},
      {"C:", "root of drive C"},
      {"C:\\UPLOAD\\..", "root of drive C"},
      {"c:\\upload", "directory of UploadArea"},
      {"C:\\UPLOAD\\WORK", "directory of UploadArea"},
      {"C:\\FILES", "directory of MoveArea"},
      {"C:\\BAD\\", "directory of BadArcArea"},
      {"C:\\INFECTED", "directory of InfectedArea"},
      {"D:\\", "root of drive D"},
      {"C:\\LOGS", "directory of the log"},
  };
  for (const Case& c : cases) {
    Mistake m;
    make_dirs(m.bbs.at("LOGS"));
    make_dirs(m.bbs.dir / "d");
    write_file(m.bbs.dir / "d/whole-drive", "x");
    m.bbs.set("LOGFILE", "C:\\LOGS\\TAVROD.LOG");
    m.bbs.set("WORKPATH", c.work);
    std::vector<std::string> changes =
        m.run_and_diff({}, {"TAVROD_DRIVES=C=" + m.bbs.root + ";D=" + (m.bbs.dir / "d")});
    EXPECT_EQ(2, m.result.status) << c.work << "\n" << m.result.out;
    EXPECT_TRUE(contains(m.result.out, "Error: WorkPath {")) << c.work << m.result.out;
    EXPECT_TRUE(contains(m.result.out, c.why)) << c.work << "\n" << m.result.out;
    EXPECT_TRUE(contains(m.result.out, "Usage: TAVROD [cfgfile] [/D]")) << m.result.out;
    EXPECT_TRUE(changes.empty()) << c.work << e2e::joined_changes(changes);
  }
}

// A log is appended to at every run: one that names another of the run's
// files (LOGFILE TAVROD.CFG for TAVROD.LOG) would fill it with log lines.
TEST(Mistakes, ALogThatIsAnotherOfTheRunsFilesIsRefusedAndNothingIsTouched) {
  struct Case {
    const char* log;
    const char* why;
  };
  const Case cases[] = {
      {"C:\\TAVROD.CFG", "is the configuration file"},
      {"c:\\upload\\files.bbs", "is the list of UploadArea"},
      {"C:\\BAD\\..\\FILES\\FILES.BBS", "is the list of MoveArea"},
      {"C:\\COMMENT.TXT", "is the ZIP comment file"},
  };
  for (const Case& c : cases) {
    Mistake m;
    m.bbs.put_text("FILES/FILES.BBS", "C:\\FILES\\OLD.ZIP OLD.ZIP already there\n");
    m.bbs.put_text("COMMENT.TXT", "Checked by the BBS\n");
    m.bbs.set("COMMENTFILE", "C:\\COMMENT.TXT");
    m.bbs.set("LOGFILE", c.log);
    std::vector<std::string> changes = m.run_and_diff({});
    EXPECT_EQ(2, m.result.status) << c.log << "\n" << m.result.out;
    EXPECT_TRUE(contains(m.result.out, "Error: LogFile {")) << m.result.out;
    EXPECT_TRUE(contains(m.result.out, c.why)) << c.log << "\n" << m.result.out;
    EXPECT_TRUE(changes.empty()) << c.log << e2e::joined_changes(changes);
  }
}

TEST(Mistakes, AWorkDirectoryWithFilesNoRunMadeStopsTheRunBeforeTheFirstUpload) {
  // Found without regard to case, as DOS names are: "work" for C:\WORK.
  for (const char* name : {"WORK", "work", "Work"}) {
    Mistake m;
    make_dirs(m.bbs.at(std::string(name) + "/projects"));
    write_file(m.bbs.at(std::string(name) + "/projects/thesis.txt"), "years of work\n");
    std::vector<std::string> changes = m.run_and_diff({"c/TAVROD.LOG"});
    EXPECT_EQ(4, m.result.status) << name << "\n" << m.result.out;
    EXPECT_TRUE(contains(m.bbs.log(), "holds files that no run of Tavrod put there")) << m.bbs.log();
    EXPECT_TRUE(contains(m.bbs.log(), m.bbs.at(name))) << m.bbs.log();
    EXPECT_TRUE(changes.empty()) << name << e2e::joined_changes(changes);
  }
}

TEST(Mistakes, AnEmptyWorkDirectoryIsUsedAndLeftAsItWasFound) {
  Mistake m;
  make_dirs(m.bbs.at("WORK"));
  chmod(m.bbs.at("WORK").c_str(), 0750);
  std::vector<std::string> changes = m.run_and_diff(
      {"c/TAVROD.LOG", "c/UPLOAD/FILES.BBS", "c/UPLOAD/GOOD.ZIP", "c/FILES/FILES.BBS",
       "c/FILES/GOOD.ZIP", "c/WORK"});
  EXPECT_EQ(0, m.result.status) << m.result.out;
  EXPECT_TRUE(m.bbs.exists("FILES/GOOD.ZIP"));
  struct stat st;
  ASSERT_EQ(0, stat(m.bbs.at("WORK").c_str(), &st));
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(0750u, st.st_mode & 07777);
  EXPECT_TRUE(e2e::tree_digest(m.bbs.at("WORK")).empty());
  EXPECT_TRUE(changes.empty()) << e2e::joined_changes(changes);
}

TEST(Mistakes, AWorkDirectoryThatAKilledRunMadeIsEmptiedByTheNextRun) {
  e2e::adopt_orphans();
  Mistake m;
  m.bbs.program("pkunzip", "unzip -o -q \"$3\" -d \"$4\"\n" + e2e::hold_until_go(m.bbs, "held"));
  int pid = m.bbs.start();
  ASSERT_TRUE(m.bbs.wait_for("held"));
  kill(pid, SIGKILL);
  m.bbs.finish(pid);
  ASSERT_TRUE(e2e::wait_for_descendants(30));
  ASSERT_TRUE(m.bbs.exists("WORK/README.TXT"));
  // A check before that run sees whose the files are, and leaves them.
  testing_support::TempDir tmp;
  RunResult check = testing_support::run({testing_support::built_program("tavrod"), "--check"},
                                         m.bbs.root, m.bbs.environment({"TMPDIR=" + tmp.path}));
  EXPECT_TRUE(contains(check.out, "# WorkPath C:\\WORK: ")) << check.out;
  EXPECT_TRUE(m.bbs.exists("WORK/README.TXT"));
  EXPECT_TRUE(m.bbs.exists("$TAVROD$.RUN"));
  e2e::let_go(m.bbs);
  RunResult next = m.bbs.run();
  EXPECT_EQ(0, next.status) << next.out << m.bbs.log();
  EXPECT_TRUE(m.bbs.exists("FILES/GOOD.ZIP"));
  EXPECT_FALSE(m.bbs.exists("WORK"));
  EXPECT_FALSE(m.bbs.exists("$TAVROD$.RUN"));
}

TEST(Mistakes, TavrodsOwnNamesTakenByOthersAreNeverDeleted) {
  struct Case {
    const char* name;
    bool directory;
  };
  const Case cases[] = {
      {"$TAVROD$.TMP", true},  {"$TAVROD$.TMP", false}, {"$tavrod$.srt", false},
      {"$TAVROD$.SRT", true},  {"$TAVROD$.RUN", false}, {"$TAVROD$.RUN", true},
      {"$TAVROD$.MOV", false}, {"$TAVROD$.RPK", false}, {"IMGTEST.$$$", true},
      {"IMGTEST.$$$", false},
  };
  for (const Case& c : cases) {
    Mistake m;
    m.bbs.set("SORT", "");
    std::string name = c.name;
    if (c.directory) {
      make_dirs(m.bbs.at(name + "/inside"));
      write_file(m.bbs.at(name + "/inside/kept"), "not Tavrod's\n");
    } else {
      write_file(m.bbs.at(name), "another program's notes\n");
    }
    std::vector<std::string> changes = m.run_and_diff({"c/TAVROD.LOG"});
    EXPECT_EQ(3, m.result.status) << name << "\n" << m.bbs.log();
    EXPECT_TRUE(contains(m.bbs.log(), "is in the way")) << name << "\n" << m.bbs.log();
    EXPECT_TRUE(changes.empty()) << name << e2e::joined_changes(changes);
  }
}

TEST(Mistakes, AHeadInsertionNeverTakesAFileOfItsNameBesideTheList) {
  Mistake m;
  m.bbs.set("MOVEAREA", "C:\\FILES\\FILES.BBS Begin");
  m.bbs.put_text("FILES/FILES.BBS", ";Files\nOLD.ZIP OLD.ZIP old\n");
  write_file(m.bbs.at("FILES/$TAVROD$.!2!"), "a sysop's draft\n");
  std::vector<std::string> changes = m.run_and_diff({"c/TAVROD.LOG", "c/UPLOAD/FILES.BBS"});
  EXPECT_EQ(6, m.result.status) << m.bbs.log();
  EXPECT_TRUE(m.bbs.exists("UPLOAD/GOOD.ZIP"));
  EXPECT_EQ("c:\\UPLOAD\\GOOD.ZIP GOOD.ZIP a good one\n", m.bbs.text("UPLOAD/FILES.BBS"));
  EXPECT_TRUE(changes.empty()) << e2e::joined_changes(changes);
  // Which file, and where: the sysop must move it away.
  EXPECT_TRUE(contains(m.bbs.log(), "! {" + m.bbs.at("FILES/$TAVROD$.!2!") +
                                        "} is in the way: no run from this directory made it (a run "
                                        "killed in another, for another configuration, may have: its "
                                        "next run clears it away)\n"))
      << m.bbs.log();
}

/// Bytes that the kind detection takes for a DWC archive: its trailer.
std::string dwc_bytes() {
  std::string d(100, 'x');
  d[10] = '\x1B';
  d[11] = '\0';
  d[12] = '"';
  d.replace(34, 3, "DWC");
  return d;
}

TEST(Mistakes, AnUploadsTemporaryNameNeverTakesAnothersFile) {
  Mistake m;
  // X.ARC is a DWC archive: it is unpacked as !TAVDWC!.DWC, a name that
  // another upload (in another case of letters) holds already.
  m.bbs.program("dwc", "exit 0\n");
  m.bbs.set("DWC_UTIL", m.bbs.bin + "/dwc");
  m.bbs.put("UPLOAD/X.ARC", dwc_bytes());
  m.bbs.put("UPLOAD/!tavdwc!.dwc", "another caller's upload\n");
  m.bbs.put_text("UPLOAD/FILES.BBS", "X.ARC X.ARC dwc\n");
  std::vector<std::string> changes = m.run_and_diff(
      {"c/TAVROD.LOG", "c/UPLOAD/FILES.BBS", "c/UPLOAD/X.ARC", "c/BAD/X.ARC", "c/BAD/FILES.BBS"});
  EXPECT_EQ(0, m.result.status) << m.bbs.log();
  EXPECT_TRUE(contains(m.bbs.log(), "! Bad archive:")) << m.bbs.log();
  EXPECT_TRUE(m.bbs.exists("BAD/X.ARC"));
  EXPECT_FALSE(contains(m.bbs.calls(), "dwc ")) << m.bbs.calls();
  EXPECT_TRUE(changes.empty()) << e2e::joined_changes(changes);
}

TEST(Mistakes, AnUploadKilledUnderItsTemporaryNameGetsItsOwnNameBack) {
  e2e::adopt_orphans();
  Mistake m;
  m.bbs.program("dwc", e2e::hold_until_go(m.bbs, "held") + "exit 0\n");
  m.bbs.set("DWC_UTIL", m.bbs.bin + "/dwc");
  m.bbs.put("UPLOAD/X.ARC", dwc_bytes());
  m.bbs.put_text("UPLOAD/FILES.BBS", "X.ARC X.ARC dwc\n");
  int pid = m.bbs.start();
  ASSERT_TRUE(m.bbs.wait_for("held"));
  EXPECT_TRUE(m.bbs.exists("UPLOAD/!TAVDWC!.DWC"));
  kill(pid, SIGKILL);
  m.bbs.finish(pid);
  ASSERT_TRUE(e2e::wait_for_descendants(30));
  e2e::let_go(m.bbs);
  m.bbs.program("dwc", "exit 0\n");
  RunResult next = m.bbs.run();
  EXPECT_EQ(0, next.status) << m.bbs.log();
  EXPECT_FALSE(m.bbs.exists("UPLOAD/!TAVDWC!.DWC"));
  EXPECT_TRUE(m.bbs.exists("FILES/X.ARC")) << m.bbs.log();
}

TEST(Mistakes, AnUploadIsNeverMovedOverAFileOfItsName) {
  struct Case {
    const char* what;
    const char* upload;   // bytes decide the fate
    const char* area;     // where a file of its name waits already
    bool invisible;
  };
  const std::string good = e2e::make_zip({{"README.TXT", "new\n"}});
  const std::string infected = e2e::make_zip({{"EICAR.COM", "x"}});
  const Case cases[] = {
      {"accepted", "good", "FILES", false},
      {"bad archive", "bad", "BAD", false},
      {"infected", "infected", "INFECTED", false},
      {"bad archive, Invisible mode", "bad", "BAD", true},
  };
  for (const Case& c : cases) {
    Mistake m;
    std::string bytes = std::string(c.upload) == "good" ? good
                        : std::string(c.upload) == "infected" ? infected
                                                              : std::string("PK\x03\x04 broken");
    m.bbs.put("UPLOAD/FOO.ZIP", bytes);
    // Another case of letters is the same DOS name.
    m.bbs.put(std::string(c.area) + "/foo.zip", "the file that was there first\n");
    std::string entry = c.invisible ? "*FOO.ZIP FOO.ZIP the new one\n" : "FOO.ZIP FOO.ZIP the new one\n";
    m.bbs.put_text("UPLOAD/FILES.BBS", entry);
    if (c.invisible) {
      m.bbs.set("PROCESSMODE", "INVISIBLE");
    }
    std::vector<std::string> changes = m.run_and_diff({"c/TAVROD.LOG", "c/UPLOAD/FILES.BBS"});
    EXPECT_EQ(6, m.result.status) << c.what << "\n" << m.bbs.log();
    EXPECT_TRUE(contains(m.bbs.log(), "exists already")) << c.what << "\n" << m.bbs.log();
    std::string kept = c.invisible ? "*c:\\UPLOAD\\FOO.ZIP FOO.ZIP the new one\n"
                                   : "c:\\UPLOAD\\FOO.ZIP FOO.ZIP the new one\n";
    EXPECT_EQ(kept, m.bbs.text("UPLOAD/FILES.BBS")) << c.what;
    EXPECT_TRUE(changes.empty()) << c.what << e2e::joined_changes(changes);
  }
}

TEST(Mistakes, TwoUploadsThatARepackGivesOneNameAreBothKept) {
  Mistake m;
  // Two archives of other kinds that both become A.ZIP.
  m.bbs.program("other", "echo \"$3\" > \"$4/FROM.TXT\"\n");
  m.bbs.set("ARJ_UTIL", m.bbs.bin + "/other");
  m.bbs.set("REPACK", "ZIP");
  m.bbs.put("UPLOAD/A.ARJ", e2e::make_arj("ONE.TXT", "first\n"));
  m.bbs.put("UPLOAD/A.XYZ", e2e::make_arj("TWO.TXT", "second\n"));
  m.bbs.put_text("UPLOAD/FILES.BBS", "A.ARJ A.ARJ first\nA.XYZ A.XYZ second\n");
  RunResult r = m.bbs.run();
  EXPECT_EQ(6, r.status) << m.bbs.log();
  // The first is in its area as A.ZIP; the second stays with its entry.
  EXPECT_TRUE(m.bbs.exists("FILES/A.ZIP"));
  std::string listed = m.bbs.text("UPLOAD/FILES.BBS");
  EXPECT_TRUE(contains(listed, " second\n")) << listed;
  std::string second = contains(listed, "A.ZIP A.ZIP") ? "UPLOAD/A.ZIP" : "UPLOAD/A.XYZ";
  EXPECT_TRUE(m.bbs.exists(second)) << listed;
}

TEST(Mistakes, ListsKeepTheirModesAndOwners) {
  Mistake m;
  m.bbs.set("SORT", "");
  m.bbs.set("MOVEAREA", "C:\\FILES\\FILES.BBS Begin");
  m.bbs.put_text("FILES/FILES.BBS", ";Files\n");
  m.bbs.put("UPLOAD/BAD.ZIP", "PK\x03\x04 broken");
  m.bbs.put_text("UPLOAD/FILES.BBS", "GOOD.ZIP GOOD.ZIP a good one\nBAD.ZIP BAD.ZIP a bad one\n"
                                     "MISSING.ZIP MISSING.ZIP not there\n");
  ASSERT_EQ(0, chown(m.bbs.at("UPLOAD/FILES.BBS").c_str(), 1234, 2345));
  ASSERT_EQ(0, chmod(m.bbs.at("UPLOAD/FILES.BBS").c_str(), 0664));
  ASSERT_EQ(0, chown(m.bbs.at("FILES/FILES.BBS").c_str(), 1234, 2345));
  ASSERT_EQ(0, chmod(m.bbs.at("FILES/FILES.BBS").c_str(), 0660));
  // BAD has no list yet: it takes the mode of the area's other list and the
  // directory's group.
  write_file(m.bbs.at("BAD/OTHER.BBS"), "");
  ASSERT_EQ(0, chmod(m.bbs.at("BAD/OTHER.BBS").c_str(), 0640));
  ASSERT_EQ(0, chown(m.bbs.at("BAD").c_str(), 0, 4567));
  unlink(m.bbs.at("BAD/FILES.BBS").c_str());
  RunResult r = m.bbs.run();
  EXPECT_EQ(0, r.status) << m.bbs.log();
  struct Expect {
    const char* list;
    unsigned mode, uid, gid;
  };
  for (const Expect& e : {Expect{"UPLOAD/FILES.BBS", 0664, 1234, 2345},
                          Expect{"FILES/FILES.BBS", 0660, 1234, 2345},
                          Expect{"BAD/FILES.BBS", 0640, 0, 4567}}) {
    struct stat st;
    ASSERT_EQ(0, stat(m.bbs.at(e.list).c_str(), &st)) << e.list;
    EXPECT_EQ(e.mode, st.st_mode & 07777) << e.list;
    EXPECT_EQ(e.uid, st.st_uid) << e.list;
    EXPECT_EQ(e.gid, st.st_gid) << e.list;
  }
  EXPECT_TRUE(contains(m.bbs.text("FILES/FILES.BBS"), "GOOD.ZIP")) << m.bbs.text("FILES/FILES.BBS");
  EXPECT_TRUE(contains(m.bbs.text("BAD/FILES.BBS"), "BAD.ZIP")) << m.bbs.log();
}

TEST(Mistakes, DuplicateRemovalKeepsEveryFileOfAListOfAnotherShape) {
  // Lines another BBS wrote: a date of another form, and a name followed by
  // its description, whose size or first word is read as the name. Only the
  // second line of GAME.ZIP lists a file twice. (The files are not there:
  // their entries stay in the list, those of one name in their order.)
  Mistake m;
  m.bbs.set("SORT", "");
  m.bbs.set("KILL_DUPES", "");
  m.bbs.put_text("UPLOAD/FILES.BBS",
                 "GOOD.ZIP GOOD.ZIP a good one\n"
                 "FOO.ZIP 1234 2024-03-01 Foo utility\n"
                 "BAR.ZIP 1234 2024-03-02 Bar utility\n"
                 "GAME.ZIP The best game\n"
                 "TOOL.ZIP The best tool\n"
                 "game.zip The best game, again\n");
  RunResult r = m.bbs.run();
  EXPECT_EQ(0, r.status) << m.bbs.log();
  EXPECT_EQ("c:\\UPLOAD\\FOO.ZIP 1234 2024-03-01 Foo utility\n"
            "c:\\UPLOAD\\BAR.ZIP 1234 2024-03-02 Bar utility\n"
            "c:\\UPLOAD\\GAME.ZIP The best game\n"
            "c:\\UPLOAD\\TOOL.ZIP The best tool\n",
            m.bbs.text("UPLOAD/FILES.BBS"));
}

TEST(Mistakes, DuplicateRemovalAloneKeepsTheListsSections) {
  Mistake m;
  m.bbs.set("KILL_DUPES", "");
  const std::string games = "; ==== Games ====\n";
  const std::string tools = "; ==== Utilities ====\n!(tools for the sysop)\n";
  m.bbs.put_text("UPLOAD/FILES.BBS", games + "DOOM.ZIP DOOM.ZIP Doom shareware\n"
                                     "GOOD.ZIP GOOD.ZIP a good one\n" + tools +
                                     "PKZ204G.EXE PKZ204G.EXE PKZip\n"
                                     "doom.zip doom.zip Doom again\n; ==== Text ====\n");
  RunResult r = m.bbs.run();
  EXPECT_EQ(0, r.status) << m.bbs.log();
  // The uploads not there stay, with the area's path.
  EXPECT_EQ(games + "c:\\UPLOAD\\DOOM.ZIP DOOM.ZIP Doom shareware\n" + tools +
                "c:\\UPLOAD\\PKZ204G.EXE PKZ204G.EXE PKZip\n; ==== Text ====\n",
            m.bbs.text("UPLOAD/FILES.BBS"));
  EXPECT_TRUE(m.bbs.exists("FILES/GOOD.ZIP"));
}

TEST(Mistakes, LinesThatAreNoEntryKeepTheDescriptionLinesUnderThem) {
  // A size and date with no name, and a lone name, are no entries: they
  // stay as they are, and so do the description lines under them and
  // those under a comment. A sort carries them to the head together.
  const std::string list =
      "; Files\n"
      "!a line under the heading\n"
      "OLDIE.ZIP 48213 03-14-94\n"
      "!Desc of a file with size and date but no name\n"
      "LONE.ZIP\n"
      "!Desc under a lone name\n";
  for (const char* sort : {"", "SORT"}) {
    Mistake m;
    if (sort[0] != '\0') {
      m.bbs.set(sort, "");
    }
    m.bbs.put_text("UPLOAD/FILES.BBS", list + "GOOD.ZIP GOOD.ZIP a good one\n");
    RunResult r = m.bbs.run();
    EXPECT_EQ(0, r.status) << sort << m.bbs.log();
    EXPECT_EQ(list, m.bbs.text("UPLOAD/FILES.BBS")) << sort;
    EXPECT_TRUE(m.bbs.exists("FILES/GOOD.ZIP")) << sort;
  }
}

TEST(Mistakes, ACtrlZThatEndedADosListIsNoPartOfWhatFollows) {
  // A list from DOS ends in Ctrl-Z, and a BBS appends its next entry right
  // behind it; another's Ctrl-Z ends a line of its own. The upload is
  // processed, and no Ctrl-Z line goes to the head of a sorted list (where
  // a DOS reader would stop).
  for (const char* tail : {"\x1a", "\x1a\n"}) {
    Mistake m;
    m.bbs.set("SORT", "");
    m.bbs.put_text("UPLOAD/FILES.BBS", std::string("OLD.ZIP OLD.ZIP from DOS days\n") + tail +
                                           "GOOD.ZIP GOOD.ZIP a good one\n");
    RunResult r = m.bbs.run();
    EXPECT_EQ(0, r.status) << m.bbs.log();
    EXPECT_TRUE(m.bbs.exists("FILES/GOOD.ZIP")) << m.bbs.log();
    EXPECT_EQ("c:\\UPLOAD\\OLD.ZIP OLD.ZIP from DOS days\n", m.bbs.text("UPLOAD/FILES.BBS"));
  }
}

TEST(Mistakes, SmallSlips) {
  {
    // A relative upload area keeps its first letter as written.
    Mistake m;
    m.bbs.set("UPLOADAREA", "UPLOAD\\FILES.BBS");
    m.bbs.set("PROCESSMODE", "INVISIBLE");
    m.bbs.put_text("UPLOAD/FILES.BBS", "*GOOD.ZIP GOOD.ZIP a good one\n");
    RunResult r = m.bbs.run();
    EXPECT_EQ(0, r.status) << m.bbs.log();
    EXPECT_EQ("UPLOAD\\GOOD.ZIP GOOD.ZIP a good one\n", m.bbs.text("UPLOAD/FILES.BBS"));
  }
  {
    // A blank after the mark leaves the entry without a path: the log says
    // so, and names no place outside the area.
    Mistake m;
    m.bbs.set("PROCESSMODE", "INVISIBLE");
    m.bbs.put_text("UPLOAD/FILES.BBS", "* GOOD.ZIP GOOD.ZIP a good one\n");
    RunResult r = m.bbs.run();
    EXPECT_EQ(0, r.status) << m.bbs.log();
    EXPECT_TRUE(contains(m.bbs.log(), "! the entry names no file (a blank right after a \"*\" leaves"
                                      " its path empty)"))
        << m.bbs.log();
    EXPECT_EQ("* GOOD.ZIP GOOD.ZIP a good one\n", m.bbs.text("UPLOAD/FILES.BBS"));
  }
  {
    // A trailing blank is no part of a path; a byte-order mark no part of a key.
    Mistake m;
    m.bbs.set("LOGFILE", "C:\\TAVROD.LOG \t");
    m.bbs.write_config();
    std::string cfg = testing_support::read_file(m.bbs.at("TAVROD.CFG"));
    write_file(m.bbs.at("TAVROD.CFG"), "\xEF\xBB\xBF" + cfg);
    std::vector<std::string> argv = {testing_support::built_program("tavrod")};
    RunResult r = testing_support::run(argv, m.bbs.root, m.bbs.environment());
    EXPECT_EQ(0, r.status) << r.out;
    EXPECT_TRUE(m.bbs.exists("TAVROD.LOG"));
    EXPECT_FALSE(m.bbs.exists("TAVROD.LOG "));
    EXPECT_FALSE(m.bbs.exists("TAVROD.LOG \t"));
  }
  {
    // An archiver step that cannot be undone ends the run with status 8,
    // which still removes the temporary list, though the run had entered
    // the work directory.
    Mistake m;
    m.bbs.program("dwc", "rm -f \"$2\"\nexit 0\n");
    m.bbs.set("DWC_UTIL", m.bbs.bin + "/dwc");
    m.bbs.put("UPLOAD/X.ARC", dwc_bytes());
    m.bbs.put_text("UPLOAD/FILES.BBS", "X.ARC X.ARC dwc\n");
    RunResult r = m.bbs.run();
    EXPECT_EQ(8, r.status) << m.bbs.log();
    EXPECT_FALSE(m.bbs.exists("$TAVROD$.TMP"));
    EXPECT_FALSE(m.bbs.exists("WORK/$TAVROD$.TMP"));
    EXPECT_FALSE(m.bbs.exists("WORK"));
  }
}

}  // namespace
