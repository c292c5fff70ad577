// The built tavrod over a small BBS with fake outside programs and Debian's
// real unzip and zip: lists byte for byte, the files' places, the log and the
// exit status.
#include <gtest/gtest.h>
#include <signal.h>

#include "adapters/archive_fixtures.h"
#include "tests/e2e/bbs_fixture.h"
#include "tests/e2e/real_tools.h"

namespace {

using e2e::Bbs;
using testing_support::contains;
using e2e::make_zip;

TEST(Pipeline, MoveModeFilesEveryUploadInItsArea) {
  Bbs bbs;
  bbs.put("UPLOAD/GOOD.ZIP", make_zip({{"README.TXT", "hello\n"}}));
  bbs.put("UPLOAD/BAD.ZIP", "PK\x03\x04 this is no archive");
  bbs.put("UPLOAD/INFECT.ZIP", make_zip({{"EICAR.COM", "x"}}));
  bbs.put_text("UPLOAD/FILES.BBS",
               "!stray line\n"
               ";Upload area\n"
               "GOOD.ZIP 100 01-02-95 GOOD.ZIP 'Sysop' A good one\n"
               "!more text\n"
               "MISSING.ZIP MISSING.ZIP not here\n"
               "BAD.ZIP BAD.ZIP broken\n"
               "INFECT.ZIP INFECT.ZIP virus\n");
  testing_support::RunResult r = bbs.run();
  EXPECT_EQ(0, r.status) << r.out;
  long good_size = static_cast<long>(make_zip({{"README.TXT", "hello\n"}}).size());
  // A description line with no entry above it stays where it stood.
  EXPECT_EQ("!stray line\n;Upload area\n"
            "c:\\UPLOAD\\MISSING.ZIP MISSING.ZIP not here\n",
            bbs.text("UPLOAD/FILES.BBS"));
  EXPECT_EQ("C:\\FILES\\GOOD.ZIP " + std::to_string(good_size) +
                " 8-05-95 GOOD.ZIP 'SYSOP' A good one\n!more text\n",
            bbs.text("FILES/FILES.BBS"));
  EXPECT_EQ("C:\\BAD\\BAD.ZIP BAD.ZIP broken\n", bbs.text("BAD/FILES.BBS"));
  EXPECT_EQ("C:\\INFECTED\\INFECT.ZIP INFECT.ZIP virus\n", bbs.text("INFECTED/FILES.BBS"));
  EXPECT_TRUE(bbs.exists("FILES/GOOD.ZIP"));
  EXPECT_TRUE(bbs.exists("BAD/BAD.ZIP"));
  EXPECT_TRUE(bbs.exists("INFECTED/INFECT.ZIP"));
  for (const char* gone : {"UPLOAD/GOOD.ZIP", "UPLOAD/BAD.ZIP", "UPLOAD/INFECT.ZIP", "WORK",
                           "$TAVROD$.TMP"}) {
    EXPECT_FALSE(bbs.exists(gone)) << gone;
  }
  std::string log = bbs.log();
  std::string up = bbs.root + "/UPLOAD/";
  EXPECT_TRUE(contains(log, "% Processing file: c:\\UPLOAD\\GOOD.ZIP [ZIP] \n")) << log;
  EXPECT_TRUE(contains(log, "# Unpack CMD: " + bbs.bin + "/pkunzip -d -o " + up + "GOOD.ZIP " +
                                bbs.root + "/WORK/ \n")) << log;
  EXPECT_TRUE(contains(log, "# Scan CMD: " + bbs.bin + "/scan " + bbs.root +
                                "/WORK/ /SUB /NOMEM /NOBREAK /NOEXPIRE /NOPAUSE \n")) << log;
  EXPECT_TRUE(contains(log, "? Missing file: c:\\UPLOAD\\MISSING.ZIP\n")) << log;
  EXPECT_TRUE(contains(log, "! Bad archive: c:\\UPLOAD\\BAD.ZIP\n")) << log;
  EXPECT_TRUE(contains(log, "! Virus Found in file: c:\\UPLOAD\\INFECT.ZIP\n")) << log;
  EXPECT_TRUE(contains(log, "% Moving file c:\\UPLOAD\\GOOD.ZIP to C:\\FILES\\GOOD.ZIP\n")) << log;
  EXPECT_EQ(log.size() - 11, log.rfind("# Finished\n"));
  EXPECT_TRUE(contains(r.out, "Exiting, processing complete.")) << r.out;
}

TEST(Pipeline, InvisibleModeShowsAcceptedAndKeepsTheRestMarked) {
  Bbs bbs;
  bbs.set("PROCESSMODE", "INVISIBLE");
  bbs.put("UPLOAD/GOOD.ZIP", make_zip({{"A.TXT", "a"}}));
  bbs.put("UPLOAD/OTHER.ZIP", "not looked at");
  const std::string list =
      "*GOOD.ZIP GOOD.ZIP x\n"
      "OTHER.ZIP OTHER.ZIP y\n"
      "*GONE.ZIP GONE.ZIP z\n";
  bbs.put_text("UPLOAD/FILES.BBS", list);
  EXPECT_EQ(0, bbs.run().status);
  EXPECT_EQ("c:\\UPLOAD\\GOOD.ZIP GOOD.ZIP x\nOTHER.ZIP OTHER.ZIP y\n*c:\\UPLOAD\\GONE.ZIP GONE.ZIP z\n",
            bbs.text("UPLOAD/FILES.BBS"));
  EXPECT_TRUE(bbs.exists("UPLOAD/GOOD.ZIP"));
  EXPECT_FALSE(contains(bbs.calls(), "OTHER.ZIP"));

  bbs.set("STRIPPATH", "");
  bbs.put_text("UPLOAD/FILES.BBS", list);
  EXPECT_EQ(0, bbs.run().status);
  EXPECT_EQ("GOOD.ZIP GOOD.ZIP x\nOTHER.ZIP OTHER.ZIP y\n*GONE.ZIP GONE.ZIP z\n",
            bbs.text("UPLOAD/FILES.BBS"));

  // Only unmarked entries: nothing to do.
  bbs.put_text("UPLOAD/FILES.BBS", "OTHER.ZIP OTHER.ZIP y\n");
  testing_support::RunResult r = bbs.run();
  EXPECT_EQ(0, r.status);
  EXPECT_TRUE(contains(r.out, "Exiting, nothing to do.")) << r.out;
  EXPECT_EQ("OTHER.ZIP OTHER.ZIP y\n", bbs.text("UPLOAD/FILES.BBS"));
}

// STRIPPATH writes an entry that stays in the upload list with its bare
// name, which the next run reads as a file of the upload area: an entry for
// a file elsewhere keeps its path, or it would name another file.
TEST(Pipeline, StripPathKeepsThePathOfAnEntryForAFileElsewhere) {
  Bbs bbs;
  bbs.set("STRIPPATH", "");
  testing_support::make_dirs(bbs.at("UPLOAD/SUB"));
  const std::string in_sub = make_zip({{"A.TXT", "the one in SUB"}});
  bbs.put("UPLOAD/SUB/X.ZIP", in_sub);
  bbs.put("UPLOAD/X.ZIP", make_zip({{"B.TXT", "not listed"}}));
  bbs.put("FILES/X.ZIP", "taken: the entry stays this run");
  bbs.put_text("UPLOAD/FILES.BBS",
               "C:\\UPLOAD\\SUB\\X.ZIP X.ZIP The one in SUB\n"
               "C:\\UPLOAD\\SUB\\GONE.ZIP GONE.ZIP Not there\n"
               "C:\\UPLOAD\\HERE.ZIP HERE.ZIP Not there either\n");
  EXPECT_EQ(6, bbs.run().status);
  EXPECT_EQ("C:\\UPLOAD\\SUB\\X.ZIP X.ZIP The one in SUB\n"
            "C:\\UPLOAD\\SUB\\GONE.ZIP GONE.ZIP Not there\n"
            "HERE.ZIP HERE.ZIP Not there either\n",
            bbs.text("UPLOAD/FILES.BBS"));
  remove(bbs.at("FILES/X.ZIP").c_str());
  EXPECT_EQ(0, bbs.run().status);
  EXPECT_EQ(in_sub, testing_support::read_file(bbs.at("FILES/X.ZIP")));
  EXPECT_TRUE(bbs.exists("UPLOAD/X.ZIP"));
}

// A bare name that begins as a comment, a description line, a mark or a
// drive would make its line something else at the next reading: it keeps
// its path, in the upload list and in the destination list.
TEST(Pipeline, StripPathKeepsThePathOfANameThatWouldReadAsAnotherLine) {
  Bbs bbs;
  bbs.set("STRIPPATH", "");
  for (const char* name : {"!NEWS.ZIP", ";SEMI.ZIP", "*STAR.ZIP", "C:GAME.ZIP"}) {
    bbs.put(std::string("UPLOAD/") + name, make_zip({{"A.TXT", name}}));
  }
  bbs.put_text("UPLOAD/FILES.BBS",
               "OK.ZIP OK.ZIP missing\n"
               "C:\\UPLOAD\\!NEWS.ZIP !NEWS.ZIP Weekly news\n"
               "C:\\UPLOAD\\;SEMI.ZIP ;SEMI.ZIP semi\n"
               "C:\\UPLOAD\\*STAR.ZIP *STAR.ZIP star\n"
               "C:\\UPLOAD\\C:GAME.ZIP C:GAME.ZIP game\n"
               "C:\\UPLOAD\\!GONE.ZIP !GONE.ZIP not there\n");
  EXPECT_EQ(0, bbs.run().status) << bbs.log();
  EXPECT_EQ("OK.ZIP OK.ZIP missing\nC:\\UPLOAD\\!GONE.ZIP !GONE.ZIP not there\n",
            bbs.text("UPLOAD/FILES.BBS"));
  EXPECT_EQ("C:\\FILES\\!NEWS.ZIP !NEWS.ZIP Weekly news\n"
            "C:\\FILES\\;SEMI.ZIP ;SEMI.ZIP semi\n"
            "C:\\FILES\\*STAR.ZIP *STAR.ZIP star\n"
            "C:\\FILES\\C:GAME.ZIP C:GAME.ZIP game\n",
            bbs.text("FILES/FILES.BBS"));
}

// An entry for the upload list itself stays as it is. An upload whose name
// differs from the list's only in case is another file on Linux, but bears
// the list's DOS name: it is refused with a line that says so, never passed
// over in silence as the list.
TEST(Pipeline, AnEntryForTheListStaysAndATwinOfItIsRefused) {
  Bbs bbs;
  bbs.put("UPLOAD/files.bbs", make_zip({{"A.TXT", "an upload"}}));
  bbs.put_text("UPLOAD/FILES.BBS", "files.bbs files.bbs the twin\nFILES.BBS FILES.BBS the list\n");
  testing_support::RunResult r = bbs.run();
  EXPECT_EQ(0, r.status) << r.out;
  EXPECT_TRUE(contains(r.out, "FILES.BBS    [list] -> kept")) << r.out;
  EXPECT_TRUE(contains(r.out, "files.bbs    [refused] -> kept: {c:\\UPLOAD\\files.bbs} is the list of "
                              "UploadArea"))
      << r.out;
  EXPECT_TRUE(contains(bbs.log(), "! {c:\\UPLOAD\\files.bbs} is the list of UploadArea")) << bbs.log();
  EXPECT_EQ("files.bbs files.bbs the twin\nc:\\UPLOAD\\FILES.BBS FILES.BBS the list\n",
            bbs.text("UPLOAD/FILES.BBS"));
  EXPECT_TRUE(bbs.exists("UPLOAD/files.bbs"));
}

TEST(Pipeline, ImagesAreTestedAndDescribed) {
  Bbs bbs;
  bbs.set("ADDIMAGEINFO", "");
  bbs.set("IMAGE_UTIL", bbs.bin + "/img");
  bbs.put("UPLOAD/PIC.GIF", "GIF89a fine picture");
  bbs.put("UPLOAD/NODESC.GIF", "GIF89a another");
  bbs.put("UPLOAD/BROKEN.GIF", "GIF89a BAD bytes");
  bbs.put_text("UPLOAD/FILES.BBS",
               "PIC.GIF PIC.GIF A picture\n"
               "NODESC.GIF NODESC.GIF\n"
               "BROKEN.GIF BROKEN.GIF Broken\n");
  EXPECT_EQ(0, bbs.run().status);
  EXPECT_EQ("C:\\FILES\\PIC.GIF PIC.GIF A picture\n!>[640x480x256]\n"
            "C:\\FILES\\NODESC.GIF NODESC.GIF [640x480x256]\n",
            bbs.text("FILES/FILES.BBS"));
  EXPECT_EQ("C:\\BAD\\BROKEN.GIF BROKEN.GIF Broken\n", bbs.text("BAD/FILES.BBS"));
  EXPECT_TRUE(contains(bbs.log(), "! Bad Image: c:\\UPLOAD\\BROKEN.GIF\n"));
  EXPECT_TRUE(contains(bbs.log(), "# ImageUtil CMD: " + bbs.bin + "/img GIF " + bbs.root +
                                      "/UPLOAD/PIC.GIF IMGTEST.$$$ \n"));
  EXPECT_FALSE(bbs.exists("IMGTEST.$$$"));

  // Kept in the upload list (a file of its name in the way) for three runs,
  // then filed: one line of image information, not one for each run.
  bbs.put("UPLOAD/KEPT.GIF", "GIF89a kept");
  bbs.put("UPLOAD/BARE.GIF", "GIF89a kept too");
  bbs.put("FILES/KEPT.GIF", "in the way");
  bbs.put("FILES/BARE.GIF", "in the way");
  bbs.put_text("UPLOAD/FILES.BBS", "KEPT.GIF KEPT.GIF Kept a while\nBARE.GIF BARE.GIF\n");
  for (int run = 0; run < 3; ++run) {
    EXPECT_EQ(6, bbs.run().status);
  }
  remove(bbs.at("FILES/KEPT.GIF").c_str());
  remove(bbs.at("FILES/BARE.GIF").c_str());
  EXPECT_EQ(0, bbs.run().status);
  std::string files = bbs.text("FILES/FILES.BBS");
  EXPECT_TRUE(contains(files, "C:\\FILES\\KEPT.GIF KEPT.GIF Kept a while\n!>[640x480x256]\nC:")) << files;
  EXPECT_TRUE(contains(files, "C:\\FILES\\BARE.GIF BARE.GIF [640x480x256]\n")) << files;
  EXPECT_EQ(4u, testing_support::count(files, "[640x480x256]")) << files;
}

TEST(Pipeline, RepackIntoZip) {
  Bbs bbs;
  bbs.set("REPACK", "ZIP");
  bbs.set("ARJ_UTIL", "arj");
  const std::string arj = e2e::make_arj("DOC.TXT", "document\n");
  bbs.put("UPLOAD/X.ARJ", arj);
  bbs.put_text("UPLOAD/FILES.BBS", "X.ARJ 1 01-01-95 X.ARJ Repack me\n");
  EXPECT_EQ(0, bbs.run().status);
  EXPECT_FALSE(bbs.exists("UPLOAD/X.ARJ"));
  EXPECT_TRUE(bbs.exists("FILES/X.ZIP"));
  std::string files = bbs.text("FILES/FILES.BBS");
  EXPECT_EQ(0u, files.find("C:\\FILES\\X.ZIP ")) << files;
  EXPECT_TRUE(contains(files, " X.ZIP Repack me\n")) << files;
  testing_support::RunResult listing = testing_support::run({"unzip", "-l", bbs.at("FILES/X.ZIP")});
  EXPECT_TRUE(contains(listing.out, "DOC.TXT")) << listing.out;

  // A failed repack leaves the upload in its old form.
  bbs.program("pkzip", "exit 3\n");
  bbs.put("UPLOAD/Y.ARJ", arj);
  bbs.put_text("UPLOAD/FILES.BBS", "Y.ARJ Y.ARJ Stays an ARJ\n");
  EXPECT_EQ(0, bbs.run().status);
  EXPECT_TRUE(bbs.exists("FILES/Y.ARJ"));
  EXPECT_TRUE(contains(bbs.text("FILES/FILES.BBS"), "C:\\FILES\\Y.ARJ Y.ARJ Stays an ARJ\n"));
  EXPECT_TRUE(contains(bbs.log(), "! Error repacking c:\\UPLOAD\\Y.ARJ to ZIP\n"));

  // A file of the new name in the way (another case of letters too): no
  // packer runs, the upload keeps its form, and the log says why.
  bbs.default_programs();
  bbs.put("UPLOAD/Z.ARJ", arj);
  bbs.put("UPLOAD/z.zip", "someone else's file");
  bbs.put_text("UPLOAD/FILES.BBS", "Z.ARJ Z.ARJ Stays an ARJ too\n");
  EXPECT_EQ(0, bbs.run().status);
  EXPECT_TRUE(bbs.exists("FILES/Z.ARJ"));
  EXPECT_EQ("someone else's file", testing_support::read_file(bbs.at("UPLOAD/z.zip")));
  EXPECT_TRUE(contains(bbs.log(), "! Repack into c:\\UPLOAD\\Z.ZIP refused: another file stands there\n"
                                  "! Error repacking c:\\UPLOAD\\Z.ARJ to ZIP\n"))
      << bbs.log();
}

struct AbortCase {
  const char* name;
  const char* key;
  const char* value;  // relative to bin/ when it has no slash
  const char* program_body;
  const char* log_line;
};

// A program that is there but cannot be started is not called missing
// alone: the line before says why, and what a tool said that ran and gave
// up (an adapter without its archiver, exit code 127) follows the verdict.
TEST(Pipeline, AnUnpackerThatCannotStartSaysWhy) {
  struct Case {
    const char* name;
    std::string body;  // the unpacker's bytes
    const char* line;  // in the log, with the verdict
    int mode;
  };
  const Case cases[] = {
      {"not a program", "\x01\x02 no program at all\n",
       ": Exec format error\n! Unable to locate unpacker: ", 0755},
      {"its tool missing", "#!/bin/sh\necho 'pkunzip: unzip is not installed'\nexit 127\n",
       "pkunzip\n    pkunzip: unzip is not installed\n", 0755},
      {"not executable", "#!/bin/sh\nexit 0\n", "/pkunzip is not executable\n! Unable to locate unpacker: ",
       0644},
      {"its interpreter missing", "#!/usr/local/bin/no-such-interpreter\nexit 0\n",
       "/pkunzip: its #! line names /usr/local/bin/no-such-interpreter, which cannot be run\n"
       "! Unable to locate unpacker: ",
       0755},
  };
  for (const Case& c : cases) {
    Bbs bbs;
    const std::string unpacker = bbs.bin + "/pkunzip";
    testing_support::write_file(unpacker, c.body);
    testing_support::set_mode(unpacker, c.mode);
    bbs.set("ZIP_UNPACK_UTIL", unpacker);
    bbs.put("UPLOAD/B.ZIP", make_zip({{"B.TXT", "b"}}));
    bbs.put_text("UPLOAD/FILES.BBS", "B.ZIP B.ZIP second\n");
    testing_support::RunResult r = bbs.run();
    EXPECT_EQ(0, r.status) << c.name << r.out;
    EXPECT_TRUE(bbs.exists("UPLOAD/B.ZIP")) << c.name;
    EXPECT_TRUE(contains(bbs.log(), c.line)) << c.name << "\n" << bbs.log();
  }
}

TEST(Pipeline, AMissingOrFailingRequiredProgramAbortsWithTheListUntouched) {
  const AbortCase cases[] = {
      {"scanner missing", "SCAN_UTIL", "NOSUCHSCAN.EXE", nullptr,
       "! Unable to locate SCAN: NOSUCHSCAN.EXE\n"},
      {"scanner fails", "SCAN_UTIL", "scan", "exit 2\n", "! SCAN Aborted with errorlevel 2.\n"},
      {"image utility missing", "IMAGE_UTIL", "NOSUCHIMG.EXE", nullptr,
       "! Unable to locate Image Utility: NOSUCHIMG.EXE\n"},
      // Found and run, it failed: said so, not that it cannot be found.
      {"image utility fails", "IMAGE_UTIL", "img", "exit 7\n", "/img aborted with errorlevel 7.\n"},
  };
  for (const AbortCase& c : cases) {
    Bbs bbs;
    if (c.program_body != nullptr) {
      bbs.program(c.value, c.program_body);
      bbs.set(c.key, bbs.bin + "/" + c.value);
    } else {
      bbs.set(c.key, c.value);
    }
    bbs.put("UPLOAD/A.GIF", "GIF89a picture");
    bbs.put("UPLOAD/B.ZIP", make_zip({{"B.TXT", "b"}}));
    const std::string list = "A.GIF A.GIF first\nB.ZIP B.ZIP second\n";
    bbs.put_text("UPLOAD/FILES.BBS", list);
    testing_support::RunResult r = bbs.run();
    EXPECT_EQ(9, r.status) << c.name << r.out;
    EXPECT_EQ(list, bbs.text("UPLOAD/FILES.BBS")) << c.name;
    EXPECT_TRUE(bbs.exists("UPLOAD/A.GIF")) << c.name;
    EXPECT_TRUE(bbs.exists("UPLOAD/B.ZIP")) << c.name;
    EXPECT_FALSE(bbs.exists("$TAVROD$.TMP")) << c.name;
    std::string log = bbs.log();
    std::string expected = std::string(c.log_line) + "! Aborting..\n# Finished\n";
    EXPECT_TRUE(contains(log, expected)) << c.name << "\n" << log;
  }
}

// Also when what started the run (a BBS event runner) passed the stop
// signals on blocked: a blocked SIGTERM would let the run go on to the end.
TEST(Pipeline, BreakDuringAnUnpackFinishesThatUploadAndKeepsTheRestOfTheList) {
  struct Case {
    int sig;
    bool blocked_by_caller;
  };
  for (const Case& c : {Case{SIGINT, false}, Case{SIGTERM, true}, Case{SIGHUP, true}}) {
    SCOPED_TRACE(c.sig);
    Bbs bbs;
    bbs.program("pkunzip",
                "touch \"" + bbs.root + "/UNPACKING\"\nsleep 1\n"
                "unzip -o -q \"$3\" -d \"$4\"\n");
    bbs.put("UPLOAD/A.ZIP", make_zip({{"A.TXT", "a"}}));
    bbs.put("UPLOAD/B.ZIP", make_zip({{"B.TXT", "b"}}));
    const std::string list = "A.ZIP A.ZIP first\nB.ZIP B.ZIP second\n";
    bbs.put_text("UPLOAD/FILES.BBS", list);
    sigset_t stops, old;
    sigemptyset(&stops);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
      sigaddset(&stops, sig);
    }
    // The run inherits the mask through its fork and exec.
    sigprocmask(c.blocked_by_caller ? SIG_BLOCK : SIG_UNBLOCK, &stops, &old);
    int pid = bbs.start();
    sigprocmask(SIG_SETMASK, &old, nullptr);
    ASSERT_TRUE(bbs.wait_for("UNPACKING"));
    kill(pid, c.sig);
    EXPECT_EQ(1, bbs.finish(pid));
    // The list no longer names the upload that went to its area; the rest is
    // there as it was.
    EXPECT_EQ("B.ZIP B.ZIP second\n", bbs.text("UPLOAD/FILES.BBS"));
    EXPECT_FALSE(bbs.exists("$TAVROD$.TMP"));
    EXPECT_FALSE(bbs.exists("WORK"));
    // The upload under way was finished and filed; the next was not touched.
    EXPECT_TRUE(bbs.exists("FILES/A.ZIP"));
    EXPECT_TRUE(bbs.exists("UPLOAD/B.ZIP"));
    EXPECT_TRUE(contains(bbs.log(), "! Break detected\n# Finished\n")) << bbs.log();
  }
}

TEST(Pipeline, WorkDirectoryWithAMissingParentStopsTheRun) {
  Bbs bbs;
  bbs.set("WORKPATH", "C:\\NO\\WORK");
  bbs.put("UPLOAD/A.ZIP", make_zip({{"A.TXT", "a"}}));
  const std::string list = "A.ZIP A.ZIP first\n";
  bbs.put_text("UPLOAD/FILES.BBS", list);
  testing_support::RunResult r = bbs.run();
  EXPECT_EQ(4, r.status) << r.out;
  EXPECT_EQ(list, bbs.text("UPLOAD/FILES.BBS"));
  EXPECT_TRUE(contains(bbs.log(), "! Unable to create workpath {C:\\NO\\WORK}\n? " + bbs.at("NO/WORK") +
                                      ": No such file or directory\n"))
      << bbs.log();
  EXPECT_TRUE(contains(r.out, "Exiting, processing complete.")) << r.out;
  EXPECT_FALSE(bbs.exists("$TAVROD$.TMP"));
}

TEST(Pipeline, DestinationListAtItsHead) {
  Bbs bbs;
  bbs.set("MOVEAREA", "C:\\FILES\\FILES.BBS Begin");
  bbs.put_text("FILES/FILES.BBS", ";header one\n;header two\n\nOLD.ZIP OLD.ZIP old\n");
  bbs.put("UPLOAD/NEW.ZIP", make_zip({{"N.TXT", "n"}}));
  bbs.put_text("UPLOAD/FILES.BBS", "NEW.ZIP NEW.ZIP new\n");
  EXPECT_EQ(0, bbs.run().status);
  EXPECT_EQ(";header one\n;header two\n\nC:\\FILES\\NEW.ZIP NEW.ZIP new\nOLD.ZIP OLD.ZIP old\n",
            bbs.text("FILES/FILES.BBS"));
  EXPECT_FALSE(bbs.exists("FILES/$TAVROD$.!2!"));
}

TEST(Pipeline, AnArchiveHoldingALinkIsABadArchive) {
  Bbs bbs;
  testing_support::TempDir t;
  ASSERT_EQ(0, symlink("/etc/passwd", (t / "LINK").c_str()));
  testing_support::run({"zip", "-q", "-y", t / "L.ZIP", "LINK"}, t.path);
  bbs.put("UPLOAD/L.ZIP", testing_support::read_file(t / "L.ZIP"));
  bbs.put_text("UPLOAD/FILES.BBS", "L.ZIP L.ZIP has a link\n");
  EXPECT_EQ(0, bbs.run().status);
  EXPECT_TRUE(bbs.exists("BAD/L.ZIP"));
  EXPECT_TRUE(contains(bbs.log(), "! Bad archive: c:\\UPLOAD\\L.ZIP\n    what it unpacked holds more than"
                                  " files and directories: LINK is a symbolic link\n"))
      << bbs.log();
  EXPECT_FALSE(bbs.calls().find("scan ") != std::string::npos);
}

TEST(Pipeline, AnEmptyUploadIsABadArchiveAndTheLogSaysWhy) {
  Bbs bbs;
  bbs.put("UPLOAD/NOTES.TXT", "");
  bbs.put_text("UPLOAD/FILES.BBS", "NOTES.TXT NOTES.TXT nothing in it\n");
  EXPECT_EQ(0, bbs.run().status);
  EXPECT_TRUE(bbs.exists("BAD/NOTES.TXT"));
  EXPECT_TRUE(contains(bbs.log(), "! Bad archive: c:\\UPLOAD\\NOTES.TXT\n    the upload is empty\n"))
      << bbs.log();
}

TEST(Pipeline, ShellCharactersInNamesAreNeverExecuted) {
  Bbs bbs;
  const std::string name = "A;TOUCH$X`ID`'Q\".ZIP";
  bbs.put("UPLOAD/" + name, make_zip({{"A.TXT", "a"}}));
  bbs.put_text("UPLOAD/FILES.BBS", name + " " + name.substr(0, 12) + " odd name\n");
  EXPECT_EQ(0, bbs.run().status);
  EXPECT_TRUE(bbs.exists("FILES/" + name));
  EXPECT_FALSE(bbs.exists("TOUCH"));
}

TEST(Pipeline, AnEntryNamingADirectoryOrFifoIsMissing) {
  Bbs bbs;
  testing_support::make_dirs(bbs.at("UPLOAD/DIR.ZIP"));
  ASSERT_EQ(0, mkfifo(bbs.at("UPLOAD/PIPE.ZIP").c_str(), 0644));
  bbs.put_text("UPLOAD/FILES.BBS", "DIR.ZIP DIR.ZIP d\nPIPE.ZIP PIPE.ZIP p\n");
  EXPECT_EQ(0, bbs.run().status);
  EXPECT_TRUE(contains(bbs.log(), "? Missing file: c:\\UPLOAD\\DIR.ZIP\n"));
  EXPECT_TRUE(contains(bbs.log(), "? Missing file: c:\\UPLOAD\\PIPE.ZIP\n"));
}

// A caller runs the program part of a self-extracting upload, which its
// unpacker leaves behind: ClamAV scans it too, and finds what its archive
// part does not hold.
TEST(Pipeline, TheProgramPartOfASelfExtractingUploadIsScanned) {
  Bbs bbs;
  std::vector<std::string> env = e2e::use_real_tools(&bbs);
  std::string hex;
  for (unsigned char c : e2e::eicar()) {
    char two[3];
    snprintf(two, sizeof two, "%02x", c);
    hex += two;
  }
  testing_support::write_file(bbs.dir / "eicar.ndb", "Eicar-Anywhere:0:*:" + hex + "\n");
  env.push_back("TAVROD_CLAMAV_DB=" + (bbs.dir / "eicar.ndb"));
  std::string stub = fixtures::dos_stub();
  std::string infected = stub;
  infected.replace(100, e2e::eicar().size(), e2e::eicar());
  std::string archive = make_zip({{"README.TXT", "clean\n"}});
  bbs.put("UPLOAD/SETUP.EXE", infected + archive);
  bbs.put("UPLOAD/CLEAN.EXE", stub + archive);
  bbs.put_text("UPLOAD/FILES.BBS", "SETUP.EXE SETUP.EXE installer\nCLEAN.EXE CLEAN.EXE another\n");
  testing_support::RunResult r = bbs.run({}, env);
  EXPECT_EQ(0, r.status) << r.out << bbs.log();
  EXPECT_EQ("C:\\INFECTED\\SETUP.EXE SETUP.EXE installer\n", bbs.text("INFECTED/FILES.BBS"));
  EXPECT_EQ("C:\\FILES\\CLEAN.EXE CLEAN.EXE another\n", bbs.text("FILES/FILES.BBS"));
  EXPECT_TRUE(contains(bbs.log(), "% Processing file: c:\\UPLOAD\\SETUP.EXE [ZIP]  SFX\n")) << bbs.log();
  EXPECT_TRUE(contains(bbs.log(), "! Virus Found in file: c:\\UPLOAD\\SETUP.EXE\n")) << bbs.log();
  EXPECT_TRUE(e2e::leftovers(bbs.root).empty());
}

// Started as a BBS event runner or nohup may start it, with signals
// ignored: the programs it runs get every signal back at its default.
TEST(Pipeline, ProgramsStartWithNoSignalIgnored) {
  Bbs bbs;
  bbs.prefix = {"sh", "-c", "trap '' PIPE QUIT USR1 HUP; exec \"$0\" \"$@\""};
  bbs.program("scan", "grep '^SigIgn' /proc/$$/status > \"" + bbs.root + "/SIGIGN\"\n");
  bbs.put("UPLOAD/A.ZIP", make_zip({{"A.TXT", "a"}}));
  bbs.put_text("UPLOAD/FILES.BBS", "A.ZIP A.ZIP one\n");
  EXPECT_EQ(0, bbs.run().status);
  EXPECT_TRUE(bbs.exists("FILES/A.ZIP"));
  EXPECT_EQ("SigIgn:\t0000000000000000\n", testing_support::read_file(bbs.at("SIGIGN")));
}

}  // namespace
