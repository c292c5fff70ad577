// tavrod --check on a real temporary BBS: one line for each thing a run
// depends on, status 0 when a run could go and 2 with every problem
// listed, and nothing changed anywhere (no list, upload, log, work
// directory or temporary file, in the tree or in TMPDIR).
#include <gtest/gtest.h>

#include <optional>

#include "adapters/archive_fixtures.h"
#include "tests/e2e/bbs_fixture.h"
#include "tests/e2e/check_run.h"

namespace {

using e2e::ApartRun;
using e2e::Bbs;
using e2e::CheckRun;
using e2e::make_zip;
using testing_support::contains;

/// The file with another first line.
void rewrite_first_line(const std::string& path, const std::string& line) {
  std::string text = testing_support::read_file(path);
  // The first line feed and all after it stay, so `line` comes without one: "#!/a\nexit 0\n" with
  // "#!/b" becomes "#!/b\nexit 0\n". The file must hold a line feed, otherwise find gives npos and
  // substr throws.
  testing_support::write_file(path, line + text.substr(text.find('\n')));
}

/// A BBS with three listed uploads: a ZIP, a ZIP behind a DOS executable
/// and one that is not there.
void three_uploads(const Bbs& bbs) {
  bbs.put("UPLOAD/GOOD.ZIP", make_zip({{"README.TXT", "hello\n"}}));
  // With the stub in front the ZIP data no longer starts at byte 0, and the check is expected to
  // say "ZIP SFX" instead of "ZIP".
  bbs.put("UPLOAD/SELF.EXE", fixtures::dos_stub() + make_zip({{"SETUP.TXT", "x\n"}}));
  // Four lines but three entries: the one with the semicolon is a comment, and the check must
  // count "3 entries".
  bbs.put_text("UPLOAD/FILES.BBS",
               "; the upload area\n"
               "GOOD.ZIP GOOD.ZIP A good one\n"
               "SELF.EXE SELF.EXE It unpacks itself\n"
               "GONE.ZIP GONE.ZIP Not there\n");
}

// Warnings do not fail a check: GONE.ZIP and the DWC unpacker each get a "?" line, and the status
// must still be 0.
TEST(Check, AGoodBbsCouldRun) {
  Bbs bbs;
  three_uploads(bbs);
  CheckRun check(bbs);
  const ApartRun& r = check.r;
  EXPECT_EQ(0, r.status) << r.out << r.err;
  EXPECT_FALSE(check.changed) << r.out;
  EXPECT_EQ("", check.tmp_left);
  EXPECT_FALSE(bbs.exists("TAVROD.LOG"));
  const std::string root = bbs.root;
  // All but the first and last patterns have a line feed at both ends and so match whole lines;
  // the last leaves the rest of its line open. "#" marks what is in order, "?" a warning. The
  // "owner root" parts hold only when the tree belongs to root. Sizes are taken from the archives
  // themselves, for SELF.EXE with the stub included.
  const std::string lines[] = {
      "\xE2\x96\xA0 Reading Configuration\n",
      "\n# Drive C: " + root + ": directory, writable, owner root\n",
      "\n# UploadArea C:\\UPLOAD\\FILES.BBS: " + root + "/UPLOAD: directory, writable, owner root; list there\n",
      "\n# MoveArea C:\\FILES\\FILES.BBS: " + root + "/FILES: directory, writable, owner root; no list yet\n",
      "\n# BadArcArea C:\\BAD\\FILES.BBS: " + root + "/BAD: directory, writable, owner root; no list yet\n",
      "\n# WorkPath C:\\WORK: " + root + "/WORK: missing: made for each upload\n",
      "\n# Temporary files ($TAVROD$.TMP and others): " + root + ": directory, writable, owner root\n",
      "\n# ZIP unpacker " + bbs.bin + "/pkunzip: " + bbs.bin + "/pkunzip\n",
      "\n? DWC unpacker DWC.EXE: not found: such uploads stay listed\n",
      "\n# Scanner " + bbs.bin + "/scan: " + bbs.bin + "/scan\n",
      "\n# Scanner " + bbs.bin + "/scan on an empty directory: clean (exit code 0)\n",
      "\n# Image utility " + bbs.bin + "/img: " + bbs.bin + "/img\n",
      "\n# Log C:\\TAVROD.LOG: " + root + "/TAVROD.LOG: missing: the run makes it\n",
      "\n# Upload list C:\\UPLOAD\\FILES.BBS: " + root +
          "/UPLOAD/FILES.BBS: file, writable, owner root, lockable, 3 entries\n",
      "\n#   GOOD.ZIP: present, ZIP, " +
          std::to_string(make_zip({{"README.TXT", "hello\n"}}).size()) + " bytes\n",
      "\n#   SELF.EXE: present, ZIP SFX, " +
          std::to_string(testing_support::read_file(bbs.at("UPLOAD/SELF.EXE")).size()) + " bytes\n",
      "\n?   GONE.ZIP: missing (c:\\UPLOAD\\GONE.ZIP): it stays listed\n",
      "\nCheck passed: a run could go (",
  };
  for (const std::string& line : lines) {
    EXPECT_TRUE(contains(r.out, line)) << line << "\n" << r.out;
  }
  // The scanner ran once, on a directory of its own that is gone again.
  EXPECT_EQ(1u, testing_support::count(bbs.calls(), "scan " + bbs.dir.path + "/tmp/tavrod-check-"))
      << bbs.calls();
  EXPECT_EQ("", r.err);
}

// The test writes no upload list. That is an ordinary state, so the line about it starts with "#"
// and quotes the message a run would end with.
TEST(Check, ANewBbsIsNoProblem) {
  Bbs bbs;
  CheckRun check(bbs);
  EXPECT_EQ(0, check.r.status) << check.r.out;
  EXPECT_TRUE(contains(check.r.out,
                       "# Upload list C:\\UPLOAD\\FILES.BBS: " + bbs.root +
                           "/UPLOAD/FILES.BBS: missing: a run ends with \"Exiting, nothing to do.\"\n"))
      << check.r.out;
  EXPECT_FALSE(check.changed);
}

TEST(Check, EveryProblemIsListedAndNothingChanges) {
  struct Case {
    const char* name;
    // Called before CheckRun is built, whose constructor writes the configuration and takes the
    // first fingerprint: lines changed with set reach the run, and files made here do not count as
    // changes.
    std::function<void(Bbs*)> set_up;
    std::vector<std::string> env;
    std::vector<std::string> lines;  // each stands in the output
  };
  // This directory exists, so the first three cases go wrong by the drive entry alone; NOWHERE
  // below it is never made. It is declared before the table because the table's strings are built
  // from its path.
  testing_support::TempDir other;
  // Patterns without a closing line feed leave the rest of the line open. The destination area and
  // log cases list two patterns each, since the fault shows once as "Error:" and again as a "!"
  // line. In the case of the repeated letter, "c" must count as the same drive as "C".
  const Case cases[] = {
      {"a drive entry with a colon",
       [](Bbs*) {},
       {"TAVROD_DRIVES=C:" + other.path},
       {"! TAVROD_DRIVES entry {C:" + other.path + "} is not of the form C=/directory\n"}},
      {"a drive entry with blanks",
       [](Bbs*) {},
       {"TAVROD_DRIVES=C = " + other.path},
       {"! TAVROD_DRIVES entry {C = " + other.path + "} is not of the form C=/directory\n"}},
      {"a drive letter twice",
       [](Bbs*) {},
       {"TAVROD_DRIVES=C=" + other.path + ";c=" + other.path},
       {"! TAVROD_DRIVES entry {c=" + other.path + "} names drive C: a second time"}},
      {"a drive directory that does not exist",
       [](Bbs*) {},
       {"TAVROD_DRIVES=C=" + other.path + "/NOWHERE"},
       {"! TAVROD_DRIVES entry {C=" + other.path + "/NOWHERE}: " + other.path +
        "/NOWHERE: No such file or directory\n"}},
      {"no scanner",
       [](Bbs* b) { b->set("SCAN_UTIL", "NOSUCHSCAN.EXE"); },
       {},
       {"! Scanner NOSUCHSCAN.EXE: not found: a run would abort\n"}},
      {"a scanner without its signatures",
       [](Bbs* b) { b->set("SCAN_UTIL", e2e::adapter("scan")); },
       {"TAVROD_CLAMAV_DB=/nonexistent-tavrod-db"},
       {"! Scanner " + e2e::adapter("scan") + " on an empty directory: exit code 2: a run would abort\n"
        "    scan: no signature database at /nonexistent-tavrod-db\n"}},
      {"no image utility",
       [](Bbs* b) { b->set("IMAGE_UTIL", "NOSUCHIMG.EXE"); },
       {},
       {"! Image utility NOSUCHIMG.EXE: not found: a run would abort at the first image\n"}},
      {"an image utility that is not executable",
       [](Bbs* b) {
         // The #! line is a good one, so that the mode is the only thing wrong.
         testing_support::write_file(b->bin + "/img", "#!/bin/sh\nexit 0\n");
         // 0644 has no execute bit at all; with even one set, root could run the file.
         testing_support::set_mode(b->bin + "/img", 0644);
       },
       {},
       {"/img is not executable: a run would abort at the first image\n"}},
      {"an image utility whose interpreter is not there",
       [](Bbs* b) { b->program("img", "exit 0\n"); rewrite_first_line(b->bin + "/img", "#!/nonexistent/sh"); },
       {},
       {"/img: its #! line names /nonexistent/sh, which cannot be run: a run would abort at the first "
        "image\n"}},
      {"a destination area that cannot be made",
       [](Bbs* b) { b->set("MOVEAREA", "C:\\NO\\FILES\\FILES.BBS"); },
       {},
       {"Error: MoveArea does not exist and cannot be created!\n",
        "! MoveArea C:\\NO\\FILES\\FILES.BBS: "}},
      {"a log that is the configuration file",
       [](Bbs* b) { b->set("LOGFILE", "C:\\TAVROD.CFG"); },
       {},
       {"Error: LogFile {C:\\TAVROD.CFG} (",
        "\n! LogFile {C:\\TAVROD.CFG} ("}},
      {"an upload list that is a directory",
       [](Bbs* b) { testing_support::make_dirs(b->at("UPLOAD/FILES.BBS")); },
       {},
       {"! Upload list C:\\UPLOAD\\FILES.BBS: "}},
      // A run would stop with status 3 on each of these.
      {"a file under the new list's name",
       [](Bbs* b) { b->put_text("$TAVROD$.TMP", "junk\n"); },
       {},
       {"\n! {$TAVROD$.TMP} is in the way: no run of Tavrod made it\n"}},
      {"a file under the run record's name",
       [](Bbs* b) { b->put_text("$TAVROD$.RUN", "junk\n"); },
       {},
       {"\n! {$TAVROD$.RUN} is in the way: it is no record of Tavrod's\n"}},
  };
  // A new BBS for each case, so that what one case spoils cannot reach the next.
  for (const Case& c : cases) {
    Bbs bbs;
    c.set_up(&bbs);
    CheckRun check(bbs, c.env);
    EXPECT_EQ(2, check.r.status) << c.name << "\n" << check.r.out;
    for (const std::string& line : c.lines) {
      EXPECT_TRUE(contains(check.r.out, line)) << c.name << "\n" << line << "\n" << check.r.out;
    }
    // The closing verdict must come in every case, also where the configuration itself was
    // reported as an error.
    EXPECT_TRUE(contains(check.r.out, "\nCheck failed: ")) << c.name << check.r.out;
    EXPECT_FALSE(check.changed) << c.name;
    EXPECT_EQ("", check.tmp_left) << c.name;
  }
}

// A comment file that cannot be read costs the uploads their stamp, not
// the run: a warning.
TEST(Check, CommentFilesThatCannotBeReadAreWarnings) {
  Bbs bbs;
  three_uploads(bbs);
  // A directory under the comment file's name is there but cannot be read as a file, while
  // NONE.TXT is not there at all: the texts differ, but both are "?" lines.
  testing_support::make_dirs(bbs.at("GIFCMT"));
  bbs.set("COMMENTFILE", "C:\\NONE.TXT");
  bbs.set("ADD_GIF_COMMENT", "C:\\GIFCMT");
  CheckRun check(bbs);
  EXPECT_EQ(0, check.r.status) << check.r.out;
  EXPECT_TRUE(contains(check.r.out, "\n? ZIP comment file C:\\NONE.TXT: " + bbs.root +
                                        "/NONE.TXT: missing: ZIP uploads get no comment\n"))
      << check.r.out;
  EXPECT_TRUE(contains(check.r.out, "\n? GIF comment file C:\\GIFCMT: " + bbs.root +
                                        "/GIFCMT: directory, writable, owner root: GIF uploads keep "
                                        "their comments\n"))
      << check.r.out;
  EXPECT_FALSE(check.changed);
}

// A ZIP comment file that goes into no ZIP: 64,600 bytes with line feeds,
// 68,000 with the CR LF line ends it gets in the archive.
TEST(Check, AZipCommentFileTooLongForAZipIsAWarning) {
  Bbs bbs;
  three_uploads(bbs);
  std::string text;
  // Each line is 19 bytes, and 20 once its line feed becomes CR LF: 3400 * 19 is below 65,535 and
  // 3400 * 20 above it. A check that went by the size on disk would miss this.
  for (int i = 0; i < 3400; ++i) {
    text += "Checked by our BBS\n";
  }
  // write_file keeps the bare line feeds; put_text would store CR LF, and the file would be too
  // long already on disk.
  testing_support::write_file(bbs.at("CMT.TXT"), text);
  bbs.set("COMMENTFILE", "C:\\CMT.TXT");
  CheckRun check(bbs);
  EXPECT_EQ(0, check.r.status) << check.r.out;
  EXPECT_TRUE(contains(check.r.out, "\n? ZIP comment file C:\\CMT.TXT: longer than the 65535 bytes of a "
                                    "ZIP comment with CR LF line ends: ZIP uploads get no comment\n"))
      << check.r.out;
  EXPECT_FALSE(check.changed);
  // A real run must turn the comment down for the reason the check gave. It comes second because
  // it works on the uploads.
  bbs.run();
  EXPECT_TRUE(contains(bbs.log(), "? Unable to add ZIP comment: Comment file longer than 65535 bytes "
                                  "with CR LF line ends\n"))
      << bbs.log();
}

// A program with neither a #! line nor an ELF header starts only through a
// binfmt_misc handler: a note, since the machine may have one.
TEST(Check, AProgramThatOnlyBinfmtMiscCouldStartIsANote) {
  Bbs bbs;
  three_uploads(bbs);
  // Takes the place of the fixture's fake image utility. The execute bit is set next, so that only
  // the missing header is left to report.
  testing_support::write_file(bbs.bin + "/img", "exit 0\n");
  testing_support::set_mode(bbs.bin + "/img", 0755);
  CheckRun check(bbs);
  EXPECT_EQ(0, check.r.status) << check.r.out;
  EXPECT_TRUE(contains(check.r.out, "\n? Image utility " + bbs.bin + "/img: " + bbs.bin +
                                        "/img: it is neither a #! script nor an ELF program, which only "
                                        "a binfmt_misc handler runs\n"))
      << check.r.out;
}

TEST(Check, AListHeldByAnotherProgramIsAProblem) {
  Bbs bbs;
  three_uploads(bbs);
  // The optional lets the test drop the lock and take it anew; emplace builds it in place, since a
  // HeldLock cannot be copied.
  std::optional<e2e::HeldLock> held;
  // An flock belongs to one opening of the file, so tavrod, which opens the list itself, runs into
  // this one.
  held.emplace(bbs.at("UPLOAD/FILES.BBS"));
  ASSERT_TRUE(held->locked);
  CheckRun check(bbs);
  held.reset();
  EXPECT_EQ(2, check.r.status) << check.r.out;
  EXPECT_TRUE(contains(check.r.out, "! Upload list C:\\UPLOAD\\FILES.BBS: " + bbs.root +
                                        "/UPLOAD/FILES.BBS: locked by another program\n"))
      << check.r.out;
  EXPECT_FALSE(check.changed);

  // As a run would: LOCK WAIT waits for the lock, LOCK OFF asks for none.
  for (const char* lock : {"WAIT 10", "OFF"}) {
    SCOPED_TRACE(lock);
    bbs.set("LOCK", lock);
    held.emplace(bbs.at("UPLOAD/FILES.BBS"));
    // The lock is held until the check has ended, so a check that waited for it would never get
    // it. With WAIT 10 it must only say what a run would do, and still give status 0.
    CheckRun again(bbs);
    held.reset();
    EXPECT_EQ(0, again.r.status) << again.r.out;
    bool waits = std::string(lock) == "WAIT 10";
    // One comparison serves both settings: the line must be there with WAIT 10 and absent with
    // OFF.
    EXPECT_EQ(waits, contains(again.r.out, "? Upload list C:\\UPLOAD\\FILES.BBS: " + bbs.root +
                                               "/UPLOAD/FILES.BBS: locked by another program: a run "
                                               "waits for it (LOCK WAIT 10)\n"))
        << again.r.out;
    EXPECT_FALSE(again.changed);
  }
}

}  // namespace
