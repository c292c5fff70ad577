// Repacks into another kind with Tavrod's adapters and Debian's arj and zip:
// the old form of an upload goes only once its new form is listed, so that
// a run that is killed or stopped at any moment leaves the upload in the
// form its list names, and the next run finishes the repack. And a packer
// that exits 0 proves nothing: the new archive must hold every file of the
// work directory as it was, or the upload goes on in its old form.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <set>

#include "adapters/adapter_run.h"
#include "adapters/archive_fixtures.h"
#include "tests/e2e/bbs_fixture.h"
#include "tests/e2e/process_tree.h"
#include "tests/e2e/tree_digest.h"

namespace {

using e2e::Bbs;
using testing_support::contains;
using testing_support::read_file;
using testing_support::TempDir;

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

/// Starts a run and kills it once it has made `mark` (a program held by
/// hold_until_go); false when it never got there.
bool killed_at(const Bbs& bbs, const std::string& mark) {
  int pid = bbs.start();
  bool there = bbs.wait_for(mark);
  kill(pid, SIGKILL);
  bbs.finish(pid);
  return there;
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
  ASSERT_TRUE(killed_at(bbs, "packed"));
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
  // What it set right, it says.
  EXPECT_TRUE(contains(bbs.log(), "? Undid a killed run's repack of c:\\UPLOAD\\OLD.ARJ: ")) << bbs.log();
  EXPECT_TRUE(contains(bbs.log(), "? Removed the workpath " + bbs.at("WORK") + ", which a killed run left\n"))
      << bbs.log();
  EXPECT_EQ("C:\\FILES\\OLD.ZIP OLD.ZIP an old one\n", bbs.text("FILES/FILES.BBS"));
  EXPECT_TRUE(is_zip(bbs.at("FILES/OLD.ZIP")));
  for (const char* gone : {"UPLOAD/OLD.ARJ", "UPLOAD/OLD.ZIP", "$TAVROD$.RPK"}) {
    EXPECT_FALSE(bbs.exists(gone)) << gone;
  }
}

// Killed after its new list took the old one's place, before it noted the
// repack done: the list names the new form, so the next run finishes the
// repack instead of undoing it (which left the list naming a file gone).
TEST(Repack, KilledOnceTheListNamesTheNewFormTheNextRunKeepsIt) {
  Bbs bbs;
  repack_bbs(&bbs);
  bbs.set("PROCESSMODE", "INVISIBLE");
  bbs.remove("MOVEAREA");
  bbs.put("UPLOAD/J1.ARJ", e2e::make_arj("A.TXT", "hello\n"));
  const std::string zip = e2e::make_zip({{"A.TXT", "hello\n"}});
  bbs.put("UPLOAD/J1.ZIP", zip);
  bbs.put_text("UPLOAD/FILES.BBS", "c:\\UPLOAD\\J1.ZIP J1.ZIP An ARJ upload\n");
  testing_support::write_file(bbs.at("$TAVROD$.RPK"),
                              "P 0\tc:\\UPLOAD\\J1.ARJ\tc:\\UPLOAD\\J1.ZIP\r\n");
  testing_support::RunResult r = bbs.run();
  EXPECT_EQ(0, r.status) << r.out << bbs.log();
  EXPECT_FALSE(bbs.exists("UPLOAD/J1.ARJ"));
  EXPECT_EQ(zip, read_file(bbs.at("UPLOAD/J1.ZIP")));
  EXPECT_EQ("c:\\UPLOAD\\J1.ZIP J1.ZIP An ARJ upload\n", bbs.text("UPLOAD/FILES.BBS"));
  EXPECT_FALSE(bbs.exists("$TAVROD$.RPK"));

  // Killed before: the list still names the old form, and the new one goes.
  bbs.put("UPLOAD/J2.ARJ", e2e::make_arj("B.TXT", "world\n"));
  bbs.put("UPLOAD/J2.ZIP", zip);
  bbs.put_text("UPLOAD/FILES.BBS", "c:\\UPLOAD\\J2.ARJ J2.ARJ Another\n");
  testing_support::write_file(bbs.at("$TAVROD$.RPK"),
                              "P 0\tc:\\UPLOAD\\J2.ARJ\tc:\\UPLOAD\\J2.ZIP\r\n");
  EXPECT_EQ(0, bbs.run().status);
  EXPECT_TRUE(bbs.exists("UPLOAD/J2.ARJ"));
  EXPECT_FALSE(bbs.exists("UPLOAD/J2.ZIP"));
}

// Killed once the packer has made the new ZIP of a self-extracting ZIP:
// the half-done repack is recorded too, so the next run takes that ZIP
// away (it stood unlisted beside the upload for good) and repacks anew.
TEST(Repack, KilledWhileASelfExtractingUploadIsRepackedLeavesNoStrayArchive) {
  e2e::adopt_orphans();
  Bbs bbs;
  repack_bbs(&bbs, e2e::hold_until_go(bbs, "packed"));
  bbs.program("pkunzip", "exec \"" + e2e::adapter("pkunzip") + "\" \"$@\"\n");
  bbs.put("UPLOAD/S1.EXE", fixtures::dos_stub() + e2e::make_zip({{"SETUP.DAT", "x\n"}}));
  bbs.put_text("UPLOAD/FILES.BBS", "S1.EXE S1.EXE installer\n");
  ASSERT_TRUE(killed_at(bbs, "packed"));
  ASSERT_TRUE(e2e::wait_for_descendants(30));
  EXPECT_TRUE(bbs.exists("UPLOAD/S1.ZIP"));

  e2e::let_go(bbs);
  testing_support::RunResult r = bbs.run();
  EXPECT_EQ(0, r.status) << r.out << bbs.log();
  EXPECT_FALSE(contains(bbs.log(), "another file stands there")) << bbs.log();
  EXPECT_EQ("C:\\FILES\\S1.ZIP S1.ZIP installer\n", bbs.text("FILES/FILES.BBS"));
  EXPECT_TRUE(is_zip(bbs.at("FILES/S1.ZIP")));
  EXPECT_FALSE(bbs.exists("UPLOAD/S1.ZIP"));
  EXPECT_FALSE(bbs.exists("$TAVROD$.RPK"));
}

// A self-extracting ZIP repacked into ZIP keeps its old form beside the new
// one, which is what moves. Killed after that, the next run drops its entry
// as it does any filed upload's: it took the old form for an upload still to
// do, repacked it again, and stopped at the ZIP in the area in every run.
TEST(Repack, AKilledRunsSelfExtractingUploadIsNotTakenAgain) {
  e2e::adopt_orphans();
  Bbs bbs;
  repack_bbs(&bbs);
  bbs.program("pkunzip", "case \"$3\" in *B.ZIP) " + e2e::hold_until_go(bbs, "unpacking") +
                             ";; esac\nexec \"" + e2e::adapter("pkunzip") + "\" \"$@\"\n");
  bbs.put("UPLOAD/SETUP.EXE", fixtures::dos_stub() + e2e::make_zip({{"SETUP.DAT", "x\n"}}));
  bbs.put("UPLOAD/B.ZIP", e2e::make_zip({{"B.TXT", "second\n"}}));
  bbs.put_text("UPLOAD/FILES.BBS", "SETUP.EXE SETUP.EXE installer\nB.ZIP B.ZIP second\n");
  ASSERT_TRUE(killed_at(bbs, "unpacking"));
  e2e::let_go(bbs);
  ASSERT_TRUE(e2e::wait_for_descendants(30));
  ASSERT_TRUE(bbs.exists("FILES/SETUP.ZIP"));

  for (int run = 0; run < 2; ++run) {
    testing_support::RunResult r = bbs.run();
    EXPECT_EQ(0, r.status) << run << r.out << bbs.log();
  }
  EXPECT_EQ("", bbs.text("UPLOAD/FILES.BBS"));
  EXPECT_EQ("C:\\FILES\\SETUP.ZIP SETUP.ZIP installer\nC:\\FILES\\B.ZIP B.ZIP second\n",
            bbs.text("FILES/FILES.BBS"));
  EXPECT_TRUE(contains(bbs.log(), "? Dropped the entry of c:\\UPLOAD\\SETUP.EXE: an earlier run had "
                                  "filed it\n"))
      << bbs.log();
  EXPECT_FALSE(bbs.exists("UPLOAD/SETUP.ZIP"));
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

TEST(Repack, BreakLeavesTheListNamingTheFormThatIsThere) {
  // The upload under way is finished, and the list is rewritten: it names
  // the new form, and the old one goes.
  Bbs bbs;
  int pid = 0;
  start_invisible(&bbs, &pid);
  kill(pid, SIGINT);
  e2e::let_go(bbs);
  EXPECT_EQ(1, bbs.finish(pid));
  EXPECT_EQ("c:\\UPLOAD\\A.ZIP A.ZIP first\nc:\\UPLOAD\\B.ZIP B.ZIP second\n",
            bbs.text("UPLOAD/FILES.BBS"));
  EXPECT_FALSE(bbs.exists("UPLOAD/A.ARJ"));
  EXPECT_TRUE(is_zip(bbs.at("UPLOAD/A.ZIP")));
  EXPECT_FALSE(bbs.exists("$TAVROD$.RPK"));
}

/// The repack kinds with the upload each is tried on: another kind, so that
/// the new archive is made beside the old one, and the tools it needs.
struct Target {
  const char* repack;     // the REPACK value
  const char* pack_key;   // the configuration key of its packer
  const char* adapter;    // its real packer
  const char* ext;        // the new archive's extension
  const char* tool;       // Debian's packer, as a lying packer uses it
  const char* upload;     // the old upload
  const char* upload_ext;
};

const Target k_targets[] = {
    {"ZIP", "ZIP_PACK_UTIL", "pkzip", "ZIP", "zip -q", "arj", "ARJ"},
    {"ARJ", "ARJ_UTIL", "arj", "ARJ", "arj a -y", "zip", "ZIP"},
    {"ARC+", "ARC+_PACK_UTIL", "arc", "ARC", "arc aw", "zip", "ZIP"},
};

const std::vector<std::pair<std::string, std::string>> k_files = {
    {"A.TXT", "the first file of the upload\n"}, {"B.TXT", std::string(3000, 'b') + "\n"}};

/// Whether the archiver of a packing command line is installed.
bool have_tool(const std::string& command) {
  return adapter_run::have_program(command.substr(0, command.find(' ')));
}

/// An archive of `files` made by Debian's `tool` ("zip" or "arj").
std::string archive_of(const std::string& tool,
                       const std::vector<std::pair<std::string, std::string>>& files) {
  return tool == "zip" ? e2e::make_zip(files) : e2e::make_arj(files);
}

/// The test tree as a digest, the logs left out.
e2e::TreeDigest digest_of(const Bbs& bbs) {
  e2e::TreeDigest digest = e2e::tree_digest(bbs.dir.path);
  digest.erase("c/TAVROD.LOG");
  digest.erase("calls.log");
  return digest;
}

/// A BBS that repacks `target`'s upload U.<ext> with the real unpackers and
/// `packer` (a program in bin/ or an adapter).
void repack_upload_bbs(Bbs* bbs, const Target& target, const std::string& packer,
                       const std::string& upload) {
  bbs->set("NOSCAN", "");
  bbs->set("REPACK", target.repack);
  bbs->set("ZIP_UNPACK_UTIL", e2e::adapter("pkunzip"));
  bbs->set("ARJ_UTIL", e2e::adapter("arj"));
  bbs->set(target.pack_key, packer);
  bbs->put(std::string("UPLOAD/U.") + target.upload_ext, upload);
  bbs->put_text("UPLOAD/FILES.BBS", std::string("U.") + target.upload_ext + " U." +
                                        target.upload_ext + " an upload to repack\n");
  bbs->write_config();
}

/// Shell lines of a packer that exits 0 without a sound archive: it gets
/// "SWITCHES... NEWARCHIVE WORKDIR*.*", moves the files out as a DOS packer
/// does, and packs with `tool` only what `lie` says.
std::string lying_packer(const std::string& tool, const std::string& lie) {
  return "eval new=\"\\${$(($# - 1))}\"\neval last=\"\\${$#}\"\n"
         "cd \"${last%'*.*'}\" || exit 1\n"
         "pack() { " + tool + " \"$new\" \"$@\" >/dev/null; }\n"
         "case " + lie + " in\n"
         "nothing) ;;\n"
         "empty) : > \"$new\" ;;\n"
         "missing) pack A.TXT ;;\n"
         "crc) printf Z | dd of=A.TXT conv=notrunc 2>/dev/null; pack A.TXT B.TXT ;;\n"
         "truncated) pack A.TXT B.TXT && head -c $(($(wc -c < \"$new\") / 2)) \"$new\" > ../cut &&"
         " mv ../cut \"$new\" ;;\n"
         "failed) pack A.TXT; rm -f A.TXT B.TXT; exit 1 ;;\n"
         "esac\n"
         "rm -f A.TXT B.TXT\n"
         "exit 0\n";
}

TEST(RepackProof, APackerThatExitsZeroWithoutASoundArchiveLeavesTheUploadAsItWas) {
  const std::vector<std::pair<std::string, std::string>> lies = {
      {"nothing", "the packer made no archive"},
      {"empty", "it is empty"},
      {"missing", "it does not hold B.TXT"},
      {"crc", "it holds A.TXT with another CRC"},
      {"truncated", ""},
      {"failed", ""},
  };
  for (const Target& target : k_targets) {
    if (!have_tool(target.tool)) {
      continue;
    }
    for (const auto& [lie, why] : lies) {
      SCOPED_TRACE(std::string(target.repack) + " " + lie);
      Bbs bbs;
      bbs.program("liar", lying_packer(target.tool, lie));
      std::string upload = archive_of(target.upload, k_files);
      repack_upload_bbs(&bbs, target, bbs.bin + "/liar", upload);
      testing_support::make_dirs(bbs.at("WORK"));
      e2e::TreeDigest before = digest_of(bbs);

      testing_support::RunResult r = bbs.run();
      EXPECT_EQ(0, r.status) << r.out;
      std::string old_name = std::string("U.") + target.upload_ext;
      std::string log = bbs.log();
      EXPECT_TRUE(contains(log, "! Error repacking c:\\UPLOAD\\" + old_name + " to " +
                                    target.repack + "\n")) << log;
      std::string refused = std::string("! Repack into c:\\UPLOAD\\U.") + target.ext + " refused: ";
      if (lie == "failed") {
        EXPECT_FALSE(contains(log, refused)) << log;
      } else {
        EXPECT_TRUE(contains(log, refused + why)) << log;
      }
      // The upload was filed in its old form, byte for byte, with its entry.
      EXPECT_EQ(upload, read_file(bbs.at("FILES/" + old_name)));
      EXPECT_EQ("C:\\FILES\\" + old_name + " " + old_name + " an upload to repack\n",
                bbs.text("FILES/FILES.BBS"));
      // Nothing else changed: the refused archive is gone, and so is every
      // record of the repack.
      std::vector<std::string> changes = e2e::tree_changes(before, digest_of(bbs));
      std::set<std::string> expected = {"-c/UPLOAD/" + old_name, "+c/FILES/" + old_name,
                                        "~c/UPLOAD/FILES.BBS", "+c/FILES/FILES.BBS"};
      EXPECT_EQ(expected, std::set<std::string>(changes.begin(), changes.end()))
          << e2e::joined_changes(changes);
    }
  }
}

/// What Debian's tools unpack from an archive of `kind` ("ZIP", "ARJ",
/// "ARC"): name and bytes of every file.
std::map<std::string, std::string> unpacked(const std::string& kind, const std::string& archive) {
  TempDir t;
  std::vector<std::string> argv = {"unzip", "-q", archive, "-d", t.path};
  if (kind == "ARJ") {
    argv = {"arj", "x", "-y", archive, t.path + "/"};
  } else if (kind == "ARC") {
    argv = {"nomarch", "-U", archive};
  }
  EXPECT_EQ(0, testing_support::run(argv, t.path).status) << kind;
  std::map<std::string, std::string> files;
  for (const auto& [name, what] : e2e::tree_digest(t.path)) {
    files[name] = read_file(t / name);
  }
  return files;
}

const unsigned k_bbs_uid = 4321, k_bbs_gid = 8765;

/// The upload belongs to the BBS, readable by its group only.
void give_to_bbs(const std::string& path) {
  ASSERT_EQ(0, chmod(path.c_str(), 0640));
  if (geteuid() == 0) {
    ASSERT_EQ(0, chown(path.c_str(), k_bbs_uid, k_bbs_gid));
  }
}

void expect_bbs_owned(const std::string& path) {
  struct stat st;
  ASSERT_EQ(0, lstat(path.c_str(), &st)) << path;
  EXPECT_EQ(0640u, st.st_mode & 07777) << path;
  if (geteuid() == 0) {
    EXPECT_EQ(k_bbs_uid, st.st_uid) << path;
    EXPECT_EQ(k_bbs_gid, st.st_gid) << path;
  }
}

TEST(RepackProof, ARealPackerRepacksAndTheNewArchiveTakesTheOldOnesModeAndOwner) {
  for (const Target& target : k_targets) {
    if (!have_tool(target.tool)) {
      continue;
    }
    SCOPED_TRACE(target.repack);
    Bbs bbs;
    repack_upload_bbs(&bbs, target, e2e::adapter(target.adapter), archive_of(target.upload, k_files));
    give_to_bbs(bbs.at(std::string("UPLOAD/U.") + target.upload_ext));
    testing_support::RunResult r = bbs.run();
    EXPECT_EQ(0, r.status) << r.out;
    EXPECT_FALSE(contains(bbs.log(), "! ")) << bbs.log();
    std::string new_name = std::string("U.") + target.ext;
    EXPECT_EQ("C:\\FILES\\" + new_name + " " + new_name + " an upload to repack\n",
              bbs.text("FILES/FILES.BBS"));
    EXPECT_FALSE(bbs.exists(std::string("FILES/U.") + target.upload_ext));
    EXPECT_EQ((std::map<std::string, std::string>(k_files.begin(), k_files.end())),
              unpacked(target.ext, bbs.at("FILES/" + new_name)));
    expect_bbs_owned(bbs.at("FILES/" + new_name));
  }
}

// An ARC archive holds files with DOS names only: an empty directory would
// go with no trace, and a longer name would come out as another on DOS
// (two that begin alike as one), so the upload keeps its form.
TEST(RepackProof, WhatAnArcCannotHoldKeepsTheUploadAsItIs) {
  const Target arc = k_targets[2];
  if (!have_tool(arc.tool)) {
    GTEST_SKIP() << "no arc";
  }
  struct Case {
    const char* shell;  // makes the files, in the source directory
    const char* why;
  };
  const Case cases[] = {
      {"mkdir SAVES && echo data > GAME.DAT", "an ARC archive cannot hold directories"},
      {"echo 1 > ABCDEFGHIJ1 && echo 2 > A.TXT",
       "an ARC archive holds DOS names only, and ABCDEFGHIJ1 is none"},
      {"echo h > README.HTML", "an ARC archive holds DOS names only, and README.HTML is none"},
      {"echo q > 'C?D.TXT'", "an ARC archive holds DOS names only, and C?D.TXT is none"},
      {"echo p > 'A+B.TXT'", "an ARC archive holds DOS names only, and A+B.TXT is none"},
      {"echo l > a.txt && echo u > A.TXT", "an ARC archive holds DOS names only, and two names differ only in case"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shell);
    Bbs bbs;
    TempDir src;
    ASSERT_EQ(0, testing_support::run({"sh", "-c", "cd '" + src.path + "' && " + c.shell +
                                                       " && zip -qr U.ZIP * && rm -r $(ls | grep -v U.ZIP)"})
                     .status);
    repack_upload_bbs(&bbs, arc, e2e::adapter(arc.adapter), read_file(src / "U.ZIP"));
    testing_support::RunResult r = bbs.run();
    EXPECT_EQ(0, r.status) << r.out;
    EXPECT_TRUE(contains(bbs.log(), std::string("refused: ") + c.why)) << bbs.log();
    EXPECT_EQ(read_file(src / "U.ZIP"), read_file(bbs.at("FILES/U.ZIP")));
    EXPECT_FALSE(bbs.exists("FILES/U.ARC"));
  }
}

// A line of another shape reads its first word as the name: the repack
// leaves that word as it is, not "The.ARJ".
TEST(RepackProof, ANameFieldThatIsNoFileNameKeepsItsText) {
  const Target arj = k_targets[1];
  if (!have_tool(arj.tool)) {
    GTEST_SKIP() << "no arj";
  }
  Bbs bbs;
  repack_upload_bbs(&bbs, arj, e2e::adapter(arj.adapter), archive_of(arj.upload, k_files));
  bbs.put_text("UPLOAD/FILES.BBS", "U.ZIP The best game\nV.ZIP V.ZIP another\n");
  bbs.put("UPLOAD/V.ZIP", archive_of(arj.upload, k_files));
  testing_support::RunResult r = bbs.run();
  EXPECT_EQ(0, r.status) << r.out << bbs.log();
  EXPECT_EQ("C:\\FILES\\U.ARJ The best game\nC:\\FILES\\V.ARJ V.ARJ another\n",
            bbs.text("FILES/FILES.BBS"));
}

// An upload of directories only has nothing to repack, into any kind: no
// fault, and it is filed as it is.
TEST(RepackProof, AnUploadOfDirectoriesOnlyIsFiledAsItIs) {
  TempDir src;
  testing_support::make_dirs(src / "DOCS/EMPTY");
  ASSERT_EQ(0, testing_support::run({"sh", "-c", "cd '" + src.path + "' && zip -qr U.ZIP DOCS"}).status);
  for (const Target& target : k_targets) {
    if (!have_tool(target.tool)) {
      continue;
    }
    SCOPED_TRACE(target.repack);
    Bbs bbs;
    Target upload = target;
    upload.upload_ext = "ZIP";
    repack_upload_bbs(&bbs, upload, e2e::adapter(target.adapter), read_file(src / "U.ZIP"));
    testing_support::RunResult r = bbs.run();
    EXPECT_EQ(0, r.status) << r.out;
    EXPECT_FALSE(contains(bbs.log(), "! ")) << bbs.log();
    EXPECT_TRUE(contains(bbs.log(), "? Nothing to repack in c:\\UPLOAD\\U.ZIP (it holds no file)"))
        << bbs.log();
    EXPECT_EQ(read_file(src / "U.ZIP"), read_file(bbs.at("FILES/U.ZIP")));
  }
}

// An ARC packer dates its archive by its newest file: the new form, and
// its entry, are dated at the repack, as a new archive of any kind is.
TEST(RepackProof, AnArchiveRepackedIntoArcIsDatedNow) {
  const Target arc = k_targets[2];
  if (!have_tool(arc.tool)) {
    GTEST_SKIP() << "no arc";
  }
  Bbs bbs;
  TempDir src;
  testing_support::write_file(src / "OLD.TXT", "from the last century\n");
  ASSERT_EQ(0, testing_support::run({"sh", "-c", "cd '" + src.path +
                                                     "' && touch -d '1999-12-31 23:00' OLD.TXT &&"
                                                     " zip -q U.ZIP OLD.TXT"})
                   .status);
  repack_upload_bbs(&bbs, arc, e2e::adapter(arc.adapter), read_file(src / "U.ZIP"));
  bbs.set("ADDSIZEDATE", "");
  time_t before = time(nullptr);
  testing_support::RunResult r = bbs.run();
  EXPECT_EQ(0, r.status) << r.out << bbs.log();
  struct stat st;
  ASSERT_EQ(0, stat(bbs.at("FILES/U.ARC").c_str(), &st)) << bbs.log();
  EXPECT_GE(st.st_mtime, before - 2);
  char today[48];
  struct tm local;
  localtime_r(&st.st_mtime, &local);
  snprintf(today, sizeof today, " %d-%02d-%02d ", local.tm_mon + 1, local.tm_mday, local.tm_year % 100);
  EXPECT_TRUE(contains(bbs.text("FILES/FILES.BBS"), today)) << bbs.text("FILES/FILES.BBS");
}

TEST(RepackProof, AnArchiveRepackedUnderItsOwnNameKeepsItsModeAndOwner) {
  Bbs bbs;
  const Target zip = {"ZIP", "ZIP_PACK_UTIL", "pkzip", "ZIP", "zip -q", "zip", "ZIP"};
  repack_upload_bbs(&bbs, zip, e2e::adapter("pkzip"), e2e::make_zip(k_files));
  give_to_bbs(bbs.at("UPLOAD/U.ZIP"));
  testing_support::RunResult r = bbs.run();
  EXPECT_EQ(0, r.status) << r.out;
  EXPECT_FALSE(contains(bbs.log(), "! ")) << bbs.log();
  EXPECT_EQ((std::map<std::string, std::string>(k_files.begin(), k_files.end())),
            unpacked("ZIP", bbs.at("FILES/U.ZIP")));
  expect_bbs_owned(bbs.at("FILES/U.ZIP"));
}

}  // namespace

namespace {

/// A ZIP repacked into ZIP under its own name, by a packer that ruins the
/// file it is given and then says it did well.
void in_place_bbs(Bbs* bbs, const std::string& after_lying = "") {
  bbs->set("REPACK", "ZIP");
  bbs->program("liar", "printf 'ruined' > \"$4\"\n" + after_lying + "exit 0\n");
  bbs->set("ZIP_PACK_UTIL", bbs->bin + "/liar");
  bbs->put("UPLOAD/SAME.ZIP", e2e::make_zip({{"KEEP.TXT", "the only copy\n"}}));
  bbs->put_text("UPLOAD/FILES.BBS", "SAME.ZIP SAME.ZIP repacked in place\n");
}

TEST(RepackProof, UnderItsOwnNameTheOldFormStaysUntilTheNewOneHasProvedItself) {
  Bbs bbs;
  in_place_bbs(&bbs);
  std::string before = read_file(bbs.at("UPLOAD/SAME.ZIP"));
  testing_support::RunResult r = bbs.run();
  EXPECT_EQ(0, r.status) << r.out;
  EXPECT_TRUE(contains(bbs.log(), "! Error repacking")) << bbs.log();
  // Accepted in its old form, byte for byte.
  EXPECT_EQ(before, read_file(bbs.at("FILES/SAME.ZIP")));
  EXPECT_FALSE(bbs.exists("UPLOAD/$TAVROD$.OLD"));
  EXPECT_FALSE(bbs.exists("FILES/$TAVROD$.OLD"));
}

TEST(RepackProof, AKillWhileTheUploadIsSetAsidePutsItBack) {
  e2e::adopt_orphans();
  Bbs bbs;
  in_place_bbs(&bbs, e2e::hold_until_go(bbs, "packing"));
  std::string before = read_file(bbs.at("UPLOAD/SAME.ZIP"));
  ASSERT_TRUE(killed_at(bbs, "packing"));
  e2e::let_go(bbs);
  ASSERT_TRUE(e2e::wait_for_descendants(30));
  // The packer ruined what stands under the upload's name.
  EXPECT_EQ("ruined", read_file(bbs.at("UPLOAD/SAME.ZIP")));
  bbs.set("NOSCAN", "");
  bbs.remove("REPACK");
  testing_support::RunResult r = bbs.run();
  EXPECT_EQ(0, r.status) << r.out << bbs.log();
  EXPECT_EQ(before, read_file(bbs.at("FILES/SAME.ZIP")));
  EXPECT_FALSE(bbs.exists("UPLOAD/$TAVROD$.OLD"));
}

}  // namespace
