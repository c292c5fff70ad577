// tavrod with the default program names: the adapters run Debian's real
// archivers and ClamAV, and KESTRIVO.EXE is the built kestrivo.
#include <gtest/gtest.h>

#include "adapters/adapter_run.h"
#include "adapters/archive_fixtures.h"
#include "tests/e2e/bbs_fixture.h"
#include "tests/e2e/real_tools.h"

namespace {

using e2e::Bbs;
using testing_support::contains;
using testing_support::count;
using testing_support::read_file;
using testing_support::run;
using testing_support::RunResult;

/// The defaults, but the scanner records what the work directory holds
/// and hands over to the real scan adapter; returns the run's environment.
std::vector<std::string> use_recording_scanner(Bbs* bbs) {
  std::vector<std::string> env = e2e::use_real_tools(bbs);
  bbs->program("recscan", "(cd \"$1\" && find . -type f | sort) >> \"" + bbs->dir.path +
                              "/work-files\"\nexec \"" + adapter_run::adapter("scan") + "\" \"$@\"\n");
  bbs->set("SCAN_UTIL", bbs->bin + "/recscan");
  return env;
}

TEST(RealTools, TheDemoBbsIsFiledByTheRealArchiversAndClamAV) {
  Bbs bbs;
  RunResult made = run({testing_support::source_file("scripts/make-demo-bbs"), bbs.root});
  ASSERT_EQ(0, made.status) << made.out;
  std::vector<std::string> env = use_recording_scanner(&bbs);
  // The demo's own configuration and signature (a later entry wins), with
  // the recording scanner.
  env.push_back("TAVROD_CLAMAV_DB=" + bbs.at("eicar.hdb"));
  std::string cfg = bbs.text("TAVROD.CFG");
  bbs.config.clear();
  for (size_t start = 0, end; start < cfg.size(); start = end + 1) {
    end = cfg.find('\n', start);
    bbs.config.push_back(cfg.substr(start, end - start));
  }
  bbs.set("SCAN_UTIL", bbs.bin + "/recscan");
  RunResult r = bbs.run({}, env);
  ASSERT_EQ(0, r.status) << r.out << bbs.log();

  std::string files = bbs.text("FILES/FILES.BBS");
  EXPECT_TRUE(contains(files, " GAMES.ZIP 'CALLER ONE' Space Trader 2.1 - trade your way across the\n"
                              "!>galaxy. Shareware, runs on any PC.\n")) << files;
  EXPECT_TRUE(contains(files, " UTILS.ZIP 'CALLER TWO' Disk tools\n")) << files;
  EXPECT_TRUE(contains(files, " DOCS.ZIP Documentation in an ARJ\n")) << files;
  EXPECT_TRUE(contains(files, " OLDIES.ZIP An ARC from the old days\n")) << files;
  EXPECT_TRUE(contains(files, " SETUP.ZIP A self-extracting installer\n")) << files;
  EXPECT_TRUE(contains(files, " SUNSET.GIF A sunset\n!>[64x48x")) << files;
  EXPECT_TRUE(contains(files, " LOGO.PCX The BBS logo\n!>[32x32x256]\n")) << files;
  EXPECT_TRUE(contains(files, " README.TXT Read me\n")) << files;
  EXPECT_EQ("C:\\BAD\\BROKEN.ZIP BROKEN.ZIP Cut off during the upload\n", bbs.text("BAD/FILES.BBS"));
  EXPECT_EQ("C:\\INFECTED\\VIRUS.ZIP VIRUS.ZIP Something nasty\n", bbs.text("INFECTED/FILES.BBS"));
  // Sorted, and the second entry of the missing upload dropped.
  EXPECT_EQ("; Upload area of the Tavrod demo BBS\nc:\\UPLOAD\\MISSING.ZIP MISSING.ZIP Never arrived\n",
            bbs.text("UPLOAD/FILES.BBS"));
  for (const char* gone : {"UPLOAD/DOCS.ARJ", "UPLOAD/OLDIES.ARC", "UPLOAD/GAMES.ZIP"}) {
    EXPECT_FALSE(bbs.exists(gone)) << gone;
  }
  // What every unpacker put into the work directory reached the scanner.
  std::string seen = read_file(bbs.dir / "work-files");
  for (const char* f : {"./TRADER.EXE", "./DISKFIX.COM", "./MANUAL.TXT", "./OLD.BAS",
                        "./INSTALL.DAT", "./SUNSET.GIF", "./EICAR.COM"}) {
    EXPECT_TRUE(contains(seen, std::string(f) + "\n")) << f << "\n" << seen;
  }
  // The repacked archives are sound, and carry the sysop's comment.
  for (const char* zip : {"GAMES.ZIP", "DOCS.ZIP", "OLDIES.ZIP", "SETUP.ZIP"}) {
    std::string path = bbs.at(std::string("FILES/") + zip);
    EXPECT_EQ(0, run({"unzip", "-tqq", path}).status) << zip;
    RunResult comment = run({"unzip", "-z", path});
    EXPECT_TRUE(contains(comment.out, "Checked by Tavrod on the demo BBS")) << zip << comment.out;
  }
  EXPECT_TRUE(contains(bbs.log(), "! Virus Found in file: c:\\UPLOAD\\VIRUS.ZIP\n"));
}

TEST(RealTools, RepackIntoArjWithTheRealArj) {
  Bbs bbs;
  std::vector<std::string> env = use_recording_scanner(&bbs);
  bbs.set("REPACK", "ARJ");
  bbs.set("NOSCAN", "");
  bbs.put("UPLOAD/PACK.ZIP", e2e::make_zip({{"ONE.TXT", "one\n"}, {"TWO.TXT", "two\n"}}));
  bbs.put_text("UPLOAD/FILES.BBS", "PACK.ZIP PACK.ZIP To be an ARJ\n");
  RunResult r = bbs.run({}, env);
  ASSERT_EQ(0, r.status) << r.out;
  EXPECT_FALSE(bbs.exists("UPLOAD/PACK.ZIP"));
  ASSERT_TRUE(bbs.exists("FILES/PACK.ARJ"));
  EXPECT_EQ("C:\\FILES\\PACK.ARJ PACK.ARJ To be an ARJ\n", bbs.text("FILES/FILES.BBS"));
  RunResult listing = run({"arj", "l", bbs.at("FILES/PACK.ARJ")});
  EXPECT_TRUE(contains(listing.out, "ONE.TXT") && contains(listing.out, "TWO.TXT")) << listing.out;
}

// arj unpacks the first volume of a set and says it is fine; the repack
// would then pack half a file into a whole-looking ZIP and delete the
// volume. It is a bad archive, kept whole.
TEST(RealTools, TheFirstVolumeOfAnArjSetIsNotRepacked) {
  testing_support::TempDir t;
  std::string big;
  for (uint32_t x = 23; big.size() < 120000; x = x * 1103515245u + 12345u) {
    big += static_cast<char>(x >> 24);
  }
  testing_support::write_file(t / "BIG.BIN", big);
  ASSERT_EQ(0, run({"arj", "a", "-y", "-v50K", t / "VOL.ARJ", "BIG.BIN"}, t.path).status);
  ASSERT_TRUE(testing_support::file_exists(t / "VOL.A01"));
  const std::string volume = read_file(t / "VOL.ARJ");
  Bbs bbs;
  std::vector<std::string> env = e2e::use_real_tools(&bbs);
  bbs.set("REPACK", "ZIP");
  bbs.put("UPLOAD/VOL.ARJ", volume);
  bbs.put_text("UPLOAD/FILES.BBS", "VOL.ARJ VOL.ARJ The first of three volumes\n");
  RunResult r = bbs.run({}, env);
  EXPECT_EQ(0, r.status) << r.out;
  EXPECT_EQ(volume, read_file(bbs.at("BAD/VOL.ARJ")));
  EXPECT_EQ("C:\\BAD\\VOL.ARJ VOL.ARJ The first of three volumes\n", bbs.text("BAD/FILES.BBS")) << bbs.log();
  EXPECT_FALSE(bbs.exists("UPLOAD/VOL.ARJ") || bbs.exists("UPLOAD/VOL.ZIP") || bbs.exists("FILES/VOL.ZIP") ||
               bbs.exists("BAD/VOL.ZIP"));
  EXPECT_TRUE(contains(bbs.log(), "! Bad archive: c:\\UPLOAD\\VOL.ARJ\n")) << bbs.log();
}

// The size and date that ADDSIZEDATE writes are those of the file as filed,
// after a repack or a comment stamped into it as much as without them.
TEST(RealTools, TheSizeAndDateListedAreThoseOfTheFiledUpload) {
  struct Case {
    const char* key;
    const char* value;
    const char* filed;
  };
  for (const Case& c : {Case{"", "", "FILES/PLAIN.ZIP"}, Case{"COMMENTFILE", "C:\\CMT.TXT", "FILES/PLAIN.ZIP"},
                        Case{"REPACK", "ARJ", "FILES/PLAIN.ARJ"}}) {
    SCOPED_TRACE(c.key);
    Bbs bbs;
    std::vector<std::string> env = e2e::use_real_tools(&bbs);
    bbs.set("NOSCAN", "");
    bbs.set("ADDSIZEDATE", "");
    if (c.key[0] != '\0') {
      bbs.set(c.key, c.value);
    }
    bbs.put_text("CMT.TXT", "Checked by the Tavrod BBS, a comment long enough to show\n");
    bbs.put("UPLOAD/PLAIN.ZIP", e2e::make_zip({{"ONE.TXT", "one\n"}}));
    // An old date, so that a date not refreshed shows.
    run({"touch", "-d", "1999-03-04 12:00", bbs.at("UPLOAD/PLAIN.ZIP")});
    bbs.put_text("UPLOAD/FILES.BBS", "PLAIN.ZIP PLAIN.ZIP A plain upload\n");
    RunResult r = bbs.run({}, env);
    ASSERT_EQ(0, r.status) << r.out << bbs.log();
    ASSERT_TRUE(bbs.exists(c.filed)) << r.out;
    std::string size = std::to_string(read_file(bbs.at(c.filed)).size());
    std::string date = run({"date", "-r", bbs.at(c.filed), "+%m-%d-%y"}).out;
    date = date.substr(0, date.find('\n'));
    if (date[0] == '0') {
      date = date.substr(1);  // the month without a leading zero
    }
    std::string name = c.filed + 6;
    EXPECT_EQ("C:\\FILES\\" + name + " " + size + " " + date + " " + name + " A plain upload\n",
              bbs.text("FILES/FILES.BBS"));
  }
}

// Files whose names the packers could read as options, patterns or their
// standard input, repacked by the real zip and arj through tavrod: every file
// keeps its bytes (a ZIP repack of "-" used to store an empty entry).
// A BBS event runner may start tavrod with SIGCHLD ignored, which an exec
// passes on: the kernel would then reap every program by itself, and each
// upload was kept as if its unpacker could not be found.
TEST(RealTools, AChildSignalIgnoredByTheCallerCostsNoExitCode) {
  Bbs bbs;
  std::vector<std::string> env = e2e::use_real_tools(&bbs);
  bbs.set("REPACK", "ARJ");
  bbs.prefix = {"perl", "-e", "$SIG{CHLD} = 'IGNORE'; exec { $ARGV[0] } @ARGV or exit 127"};
  bbs.put("UPLOAD/GOOD.ZIP", e2e::make_zip({{"ONE.TXT", "one\n"}}));
  bbs.put("UPLOAD/BROKEN.ZIP", "PK\x03\x04 cut off");
  bbs.put("UPLOAD/VIRUS.ZIP", e2e::make_zip({{"EICAR.COM", e2e::eicar()}}));
  bbs.put_text("UPLOAD/FILES.BBS", "GOOD.ZIP GOOD.ZIP good\nBROKEN.ZIP BROKEN.ZIP broken\n"
                                   "VIRUS.ZIP VIRUS.ZIP virus\n");
  RunResult r = bbs.run({}, env);
  EXPECT_EQ(0, r.status) << r.out << bbs.log();
  EXPECT_EQ("C:\\FILES\\GOOD.ARJ GOOD.ARJ good\n", bbs.text("FILES/FILES.BBS")) << bbs.log();
  EXPECT_EQ("C:\\BAD\\BROKEN.ZIP BROKEN.ZIP broken\n", bbs.text("BAD/FILES.BBS")) << bbs.log();
  EXPECT_EQ("C:\\INFECTED\\VIRUS.ZIP VIRUS.ZIP virus\n", bbs.text("INFECTED/FILES.BBS"))
      << bbs.log();
  EXPECT_EQ(0, run({"arj", "t", bbs.at("FILES/GOOD.ARJ")}).status);
}

TEST(RealTools, RepackKeepsTheBytesOfFilesNamedLikeOptions) {
  const std::vector<std::string> names = {"-", "--", "-r", "@", "*", "[1]", "SUB/-"};
  std::vector<fixtures::Entry> entries;
  for (const std::string& name : names) {
    entries.push_back({name, "the bytes of " + name + "\n" + std::string(1000, 'x')});
  }
  struct Target {
    const char* repack;
    const char* ext;
    std::vector<std::string> unpack;  // run in an empty directory, the archive appended
  };
  for (const Target& t : {Target{"ZIP", "ZIP", {"unzip", "-q"}}, Target{"ARJ", "ARJ", {"arj", "x", "-y"}}}) {
    SCOPED_TRACE(t.repack);
    Bbs bbs;
    std::vector<std::string> env = e2e::use_real_tools(&bbs);
    bbs.set("REPACK", t.repack);
    bbs.put("UPLOAD/ODD.ZIP", fixtures::zip_archive(entries));
    bbs.put_text("UPLOAD/FILES.BBS", "ODD.ZIP ODD.ZIP Odd names\n");
    RunResult r = bbs.run({}, env);
    ASSERT_EQ(0, r.status) << r.out << bbs.log();
    std::string repacked = std::string("ODD.") + t.ext;
    EXPECT_EQ("C:\\FILES\\" + repacked + " " + repacked + " Odd names\n", bbs.text("FILES/FILES.BBS"))
        << bbs.log();
    testing_support::TempDir out;
    std::vector<std::string> argv = t.unpack;
    argv.push_back(bbs.at("FILES/" + repacked));
    ASSERT_EQ(0, run(argv, out.path).status);
    for (const fixtures::Entry& e : entries) {
      EXPECT_EQ(e.data, read_file(out / e.name)) << e.name;
    }
    EXPECT_EQ(names.size() + 1, e2e::tree(out.path).size());  // and the directory SUB
  }
}

TEST(RealTools, LzhZooAndRarUploadsReachTheWorkDirectory) {
  Bbs bbs;
  std::vector<std::string> env = use_recording_scanner(&bbs);
  bbs.put("UPLOAD/SOUNDS.LZH", fixtures::lzh_archive({{"SOUND.VOC", "noise"}}));
  bbs.put("UPLOAD/BOOKS.ZOO", fixtures::zoo_archive({{"BOOK.TXT", "pages"}}));
  bbs.put("UPLOAD/SFX.EXE", fixtures::dos_stub() + fixtures::lzh_archive({{"SFX.DAT", "x"}}));
  bbs.put("UPLOAD/DOCS.RAR", fixtures::rar_archive({{"DOCS\\DOC.TXT", "text"}}));
  bbs.put_text("UPLOAD/FILES.BBS",
               "SOUNDS.LZH SOUNDS.LZH Sounds\nBOOKS.ZOO BOOKS.ZOO Books\nSFX.EXE SFX.EXE Self-extracting LZH\n"
               "DOCS.RAR DOCS.RAR Documents\n");
  RunResult r = bbs.run({}, env);
  ASSERT_EQ(0, r.status) << r.out << bbs.log();
  std::string seen = read_file(bbs.dir / "work-files");
  // A self-extracting upload is scanned whole before its archive part.
  EXPECT_EQ("./SOUND.VOC\n./BOOK.TXT\n./SFX.EXE\n./SFX.DAT\n./DOCS/DOC.TXT\n", seen) << bbs.log();
  EXPECT_TRUE(bbs.exists("FILES/SOUNDS.LZH"));
  EXPECT_TRUE(bbs.exists("FILES/DOCS.RAR"));
  EXPECT_TRUE(bbs.exists("FILES/BOOKS.ZOO"));
  EXPECT_TRUE(contains(bbs.log(), "% Processing file: c:\\UPLOAD\\SFX.EXE [LHA]  SFX\n")) << bbs.log();
}

// The image utility goes on without a comment file it cannot open and takes
// the uploader's comment out all the same: such a GIF is left as it is.
TEST(RealTools, AGifCommentFileThatCannotBeReadLeavesTheGifAsItIs) {
  testing_support::TempDir t;
  run({"convert", "-size", "16x16", "xc:red", "-set", "comment", "uploader's credits", t / "A.GIF"});
  const std::string gif = read_file(t / "A.GIF");
  for (const char* comment_file : {"NONE.TXT", "ADIR"}) {
    SCOPED_TRACE(comment_file);
    Bbs bbs;
    std::vector<std::string> env = e2e::use_real_tools(&bbs);
    bbs.set("NOSCAN", "");
    testing_support::make_dirs(bbs.at("ADIR"));
    bbs.set("ADD_GIF_COMMENT", std::string("C:\\") + comment_file);
    bbs.put("UPLOAD/A.GIF", gif);
    bbs.put_text("UPLOAD/FILES.BBS", "A.GIF A.GIF Red\n");
    RunResult r = bbs.run({}, env);
    EXPECT_EQ(0, r.status) << r.out << bbs.log();
    EXPECT_EQ(gif, read_file(bbs.at("FILES/A.GIF")));
    EXPECT_TRUE(contains(bbs.log(), std::string("? GIF comment file {C:\\") + comment_file +
                                        "} cannot be read\n? Unable to add GIF comment\n"))
        << bbs.log();
    EXPECT_TRUE(contains(r.out, "A.GIF        [GIF]      [OK] -> moved")) << r.out;
  }
}

TEST(RealTools, ImagesThroughTheBuiltKestrivo) {
  Bbs bbs;
  std::vector<std::string> env = use_recording_scanner(&bbs);
  bbs.set("NOSCAN", "");
  bbs.set("ADDIMAGEINFO", "");
  bbs.set("ADD_GIF_COMMENT", bbs.dir / "gifcmt.txt");
  testing_support::write_file(bbs.dir / "gifcmt.txt", "Seen on the Tavrod BBS");
  testing_support::TempDir t;
  run({"convert", "-size", "40x30", "gradient:green-white", "-colors", "4", "-set", "comment",
       "uploader's note", t / "A.GIF"});
  run({"convert", "-size", "20x10", "xc:blue", t / "B.JPG"});
  run({"convert", "-size", "16x8", "xc:red", "-colors", "16", "-type", "Palette", t / "C.PCX"});
  std::string gif = read_file(t / "A.GIF");
  bbs.put("UPLOAD/A.GIF", gif);
  bbs.put("UPLOAD/B.JPG", read_file(t / "B.JPG"));
  bbs.put("UPLOAD/C.PCX", read_file(t / "C.PCX"));
  bbs.put("UPLOAD/CUT.GIF", gif.substr(0, gif.size() - 8));  // cut inside the image data
  bbs.put_text("UPLOAD/FILES.BBS",
               "A.GIF A.GIF Green\nB.JPG B.JPG Blue\nC.PCX C.PCX Red\nCUT.GIF CUT.GIF Cut off\n");
  RunResult r = bbs.run({}, env);
  ASSERT_EQ(0, r.status) << r.out << bbs.log();
  std::string files = bbs.text("FILES/FILES.BBS");
  EXPECT_TRUE(contains(files, "C:\\FILES\\A.GIF A.GIF Green\n!>[40x30x4]\n")) << files;
  EXPECT_TRUE(contains(files, "C:\\FILES\\B.JPG B.JPG Blue\n")) << files;
  EXPECT_FALSE(contains(files, "B.JPG Blue\n!>")) << files;  // a JPG test gives no dimensions
  EXPECT_TRUE(contains(files, "C:\\FILES\\C.PCX C.PCX Red\n!>[16x8x256]\n")) << files;
  EXPECT_EQ("C:\\BAD\\CUT.GIF CUT.GIF Cut off\n", bbs.text("BAD/FILES.BBS"));
  EXPECT_TRUE(contains(bbs.log(), "! Bad Image: c:\\UPLOAD\\CUT.GIF\n"));
  // The GIF now holds the sysop's comment only, and is still a picture.
  RunResult text = run({"giftext", bbs.at("FILES/A.GIF")});
  EXPECT_EQ(1u, count(text.out, "GIF89 comment")) << text.out;
  EXPECT_EQ("Seen on the Tavrod BBS",
            run({"identify", "-format", "%c", bbs.at("FILES/A.GIF")}).out);

  // And the other way: every comment removed.
  bbs.remove("ADD_GIF_COMMENT");
  bbs.set("REMOVE_GIF_COMMENT", "");
  bbs.put("UPLOAD/D.GIF", gif);
  bbs.put_text("UPLOAD/FILES.BBS", "D.GIF D.GIF No comment\n");
  ASSERT_EQ(0, bbs.run({}, env).status);
  RunResult stripped = run({"giftext", bbs.at("FILES/D.GIF")});
  EXPECT_EQ(0u, count(stripped.out, "GIF89 comment")) << stripped.out;
  EXPECT_EQ(gif.size() - std::string("uploader's note").size() - 4,
            read_file(bbs.at("FILES/D.GIF")).size());
}

}  // namespace
