// Hostile uploads through the whole run: the built tavrod with the default
// program names, so that the build's adapters run Debian's real archivers
// and ClamAV. Each hostile upload is followed by a good one. Nothing may be
// written or deleted outside the work directory, the work directory must go,
// each upload must land in its area and the run must go on.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "adapters/archive_fixtures.h"
#include "tests/e2e/bbs_fixture.h"
#include "tests/e2e/hostile_archives.h"
#include "tests/e2e/real_tools.h"

namespace {

using e2e::Bbs;
using testing_support::contains;
using fixtures::Entry;
using fixtures::zip_link;
using hostile::TarMember;
using testing_support::read_file;
using testing_support::run;
using testing_support::write_file;
using Lines = std::vector<std::string>;

struct Upload {
  std::string what;   // the case, for messages and the list
  std::string ext;    // the upload's extension
  std::string bytes;
  std::string area;   // where it must land: FILES, BAD or INFECTED
};

/// A BBS run by the real tools, and a directory outside it holding a file
/// that nothing may change.
class HostileRun : public ::testing::Test {
 protected:
  void SetUp() override {
    env = e2e::use_real_tools(&bbs);
    testing_support::make_dirs(outside);
    write_file(outside + "/victim", "untouched\n");
  }

  /// Lists every upload followed by a good ZIP and runs tavrod once.
  testing_support::RunResult run_all(const std::vector<Upload>& uploads,
                                     const std::vector<std::string>& extra_env = {}) {
    std::string list;
    for (size_t i = 0; i < uploads.size(); ++i) {
      std::string n = std::to_string(i + 10);
      std::string hostile = "H" + n + "." + uploads[i].ext;
      bbs.put("UPLOAD/" + hostile, uploads[i].bytes);
      bbs.put("UPLOAD/G" + n + ".ZIP", good);
      list += hostile + " " + hostile + " " + uploads[i].what + "\nG" + n + ".ZIP G" + n + ".ZIP good\n";
    }
    bbs.put_text("UPLOAD/FILES.BBS", list);
    before_outside = e2e::tree(outside);
    std::vector<std::string> full = env;
    full.insert(full.end(), extra_env.begin(), extra_env.end());
    return bbs.run({}, full);
  }

  /// Each upload in its area with its entry, each good one in FILES, and
  /// nothing written, left or deleted where it must not be.
  void expect_filed(const std::vector<Upload>& uploads) {
    std::string log = bbs.log();
    for (size_t i = 0; i < uploads.size(); ++i) {
      SCOPED_TRACE(uploads[i].what);
      std::string n = std::to_string(i + 10);
      std::string hostile = "H" + n + "." + uploads[i].ext;
      EXPECT_TRUE(bbs.exists(uploads[i].area + "/" + hostile));
      EXPECT_TRUE(contains(bbs.text(uploads[i].area + "/FILES.BBS"),
                           "C:\\" + uploads[i].area + "\\" + hostile + " " + hostile + " " +
                               uploads[i].what + "\n"));
      std::string local = "c:\\UPLOAD\\" + hostile + "\n";
      EXPECT_EQ(uploads[i].area == "BAD", contains(log, "! Bad archive: " + local));
      EXPECT_EQ(uploads[i].area == "INFECTED", contains(log, "! Virus Found in file: " + local));
      EXPECT_TRUE(bbs.exists("FILES/G" + n + ".ZIP"));
    }
    EXPECT_EQ("", bbs.text("UPLOAD/FILES.BBS"));
    EXPECT_EQ(Lines{}, e2e::leftovers(bbs.root));
    EXPECT_EQ(before_outside, e2e::tree(outside));
    EXPECT_EQ("untouched\n", read_file(outside + "/victim"));
    EXPECT_EQ((Lines{"bin d", "c d", "eicar.hdb f", "outside d"}), top_level());
    EXPECT_TRUE(contains(log, "# Finished\n"));
  }

  /// The temporary directory's own entries: nothing may appear beside the BBS.
  Lines top_level() const {
    Lines top;
    for (const std::string& line : e2e::tree(bbs.dir.path)) {
      if (line.find('/') == std::string::npos && line.compare(0, 9, "calls.log") != 0) {
        top.push_back(line);
      }
    }
    return top;
  }

  Bbs bbs;
  std::vector<std::string> env;
  std::string outside = bbs.dir / "outside";
  Lines before_outside;
  const std::string good = e2e::make_zip({{"README.TXT", "a good upload\n"}});
};

std::vector<Entry> dos_device_names() {
  return {{"CON", "c"}, {"NUL", "n"}, {"AUX", "a"}, {"COM1", "1"}, {"LPT1", "l"}, {"PRN.TXT", "p"}};
}

/// An archive made by Debian's arj from what `prepare` puts into an empty
/// directory; `names` are given to arj in this order.
std::string real_arj(const std::string& prepare, const Lines& names) {
  testing_support::TempDir t;
  testing_support::make_dirs(t / "in");
  EXPECT_EQ(0, run({"sh", "-c", prepare}, t / "in").status) << prepare;
  Lines argv = {"arj", "a", "-a1", "-y", t / "X.ARJ"};
  argv.insert(argv.end(), names.begin(), names.end());
  run(argv, t / "in");
  return read_file(t / "X.ARJ");
}

/// 16 MiB of zeros packed by a real packer ("arj a" or "arc a").
std::string real_zeros(const Lines& packer, const std::string& archive) {
  testing_support::TempDir t;
  write_file(t / "ZEROS.DAT", std::string(16u << 20, '\0'));
  Lines argv = packer;
  argv.push_back(t / archive);
  argv.push_back("ZEROS.DAT");
  run(argv, t.path);
  return read_file(t / archive);
}

TEST_F(HostileRun, NamesLinksDevicesAndBombsInEveryFormat) {
  const std::string abs = outside + "/ABS.TXT";
  bool root = geteuid() == 0;
  std::string specials = "mkfifo FIFO && ln -s /etc ETC && echo a > A.TXT && ln A.TXT B.TXT";
  Lines special_names = {"FIFO", "ETC", "A.TXT", "B.TXT"};
  if (root) {
    specials += " && mknod NULLDEV c 1 3";
    special_names.push_back("NULLDEV");
  }
  const std::vector<TarMember> tar_devices = {
      {"ab-lh5-fifo", '6', "", ""}, {"NULLDEV", '3', "", ""}, {"OK.TXT", '0', "", "ok\n"}};
  std::vector<Entry> with_eicar = dos_device_names();
  with_eicar.push_back({"EICAR.COM", e2e::eicar()});
  const std::vector<Upload> uploads = {
      {"zip ../x", "ZIP", fixtures::zip_archive({{"OK.TXT", "ok\n"}, {"../x", "evil"}}), "BAD"},
      {"zip ..\\x", "ZIP", fixtures::zip_archive({{"..\\x", "evil"}}), "BAD"},
      {"zip absolute", "ZIP", fixtures::zip_archive({{abs, "evil"}}), "BAD"},
      {"zip a/../../x", "ZIP", fixtures::zip_archive({{"a/../../x", "evil"}}), "BAD"},
      {"zip link to /", "ZIP", zip_link("root", "/"), "BAD"},
      {"zip link to /etc", "ZIP", zip_link("etc", "/etc"), "BAD"},
      {"zip link to a directory outside", "ZIP", zip_link("out", outside), "BAD"},
      {"zip link, then a file through it", "ZIP",
       fixtures::zip_archive({{"l", outside, true}, {"l/pwned", "evil"}}), "BAD"},
      {"zip 300-character name", "ZIP",
       fixtures::zip_archive({{"OK.TXT", "ok\n"}, {std::string(300, 'n'), "long"}}), "BAD"},
      {"zip DOS device names", "ZIP", fixtures::zip_archive(dos_device_names()), "FILES"},
      {"zip FIFO mode", "ZIP", hostile::zip_with_mode("FIFO", "", S_IFIFO | 0644), "FILES"},
      {"zip device mode", "ZIP", hostile::zip_with_mode("NULLDEV", "", S_IFCHR | 0644), "FILES"},
      {"zip bomb of 4 GB", "ZIP", hostile::zip_bomb(4000000000u, 4000000000u), "BAD"},
      {"zip bomb of 4 GB declaring 100 bytes", "ZIP", hostile::zip_bomb(4000000000u, 100), "BAD"},
      {"zip DOS names and EICAR", "ZIP", fixtures::zip_archive(with_eicar), "INFECTED"},
      // The second GAME.COM would hide the first from the scanner.
      {"zip EICAR GAME.COM, then a clean GAME.COM", "ZIP",
       fixtures::zip_archive({{"GAME.COM", e2e::eicar()}, {"GAME.COM", "clean\r\n"}}), "BAD"},
      {"zip EICAR BIN\\GAME.COM, then a clean BIN/GAME.COM", "ZIP",
       fixtures::zip_archive({{"BIN\\GAME.COM", e2e::eicar()}, {"BIN/GAME.COM", "clean\r\n"}}), "BAD"},
      {"arj ../X", "ARJ", fixtures::arj_archive({{"../X.TXT", "evil"}}), "BAD"},
      {"arj ..\\X", "ARJ", fixtures::arj_archive({{"..\\X.TXT", "evil"}}), "BAD"},
      {"arj A/../../Z", "ARJ", fixtures::arj_archive({{"A/../../Z.TXT", "evil"}}), "BAD"},
      {"arj absolute", "ARJ", fixtures::arj_archive({{abs, "evil"}}), "BAD"},
      {"arj 300-character name", "ARJ",
       fixtures::arj_archive({{"OK.TXT", "ok\n"}, {std::string(300, 'n'), "long"}}), "BAD"},
      {"arj DOS device names", "ARJ", fixtures::arj_archive(dos_device_names()), "FILES"},
      {"arj FIFO, link to /etc, hard link, device", "ARJ", real_arj(specials, special_names), "BAD"},
      {"arj hard link to a file outside", "ARJ",
       real_arj("ln " + outside + "/victim V.TXT", {outside + "/victim", "V.TXT"}), "BAD"},
      {"arj 16 MiB of zeros", "ARJ", real_zeros({"arj", "a", "-y"}, "Z.ARJ"), "BAD"},
      {"lzh ..\\X", "LZH", fixtures::lzh_archive({{"..\\X.TXT", "evil"}}), "BAD"},
      {"lzh ../X", "LZH", fixtures::lzh_archive({{"../X.TXT", "evil"}}), "BAD"},
      {"lzh absolute", "LZH", fixtures::lzh_archive({{"\\" + abs.substr(1), "evil"}}), "BAD"},
      {"lzh DOS device names", "LZH", fixtures::lzh_archive(dos_device_names()), "FILES"},
      {"lzh holding a tar with a link to /etc", "LZH",
       hostile::tar_archive({{"ab-lh5-link", '2', "/etc", ""}, {"OK.TXT", '0', "", "ok\n"}}), "BAD"},
      // A tar is no LHA archive, whatever its first name holds: the LHA
      // reader reads LHA only.
      {"lzh holding a tar with a FIFO and a device", "LZH", hostile::tar_archive(tar_devices),
       "BAD"},
      {"arc ..\\X", "ARC", fixtures::arc_archive({{"..\\X.TXT", "evil"}}), "BAD"},
      {"arc DOS device names", "ARC", fixtures::arc_archive(dos_device_names()), "FILES"},
      {"arc 16 MiB of zeros", "ARC", real_zeros({"arc", "a"}, "Z.ARC"), "BAD"},
      {"zoo ..\\X", "ZOO", fixtures::zoo_archive({{"..\\X.TXT", "evil"}}), "BAD"},
      {"zoo DOS device names", "ZOO", fixtures::zoo_archive(dos_device_names()), "FILES"},
      {"zoo holding a tar with a hard link to a file outside", "ZOO",
       hostile::tar_as_zoo({{"FIRST", '0', "", "x"}, {"VICTIM", '1', outside + "/victim", ""}}),
       "BAD"},
      {"zoo holding a tar with a hard link up and out", "ZOO",
       hostile::tar_as_zoo({{"FIRST", '0', "", "x"}, {"VICTIM", '1', "../../outside/victim", ""}}),
       "BAD"},
      {"zoo holding a tar with a link to /etc", "ZOO",
       hostile::tar_as_zoo({{"FIRST", '0', "", "x"}, {"ETC", '2', "/etc", ""}}), "BAD"},
      {"zoo holding a tar with a link and a file through it", "ZOO",
       hostile::tar_as_zoo({{"FIRST", '0', "", "x"}, {"L", '2', outside, ""}, {"L/pwned", '0', "", "evil"}}),
       "BAD"},
      {"zoo holding a tar with a FIFO and a device", "ZOO",
       hostile::tar_as_zoo({{"FIRST", '0', "", "x"}, {"FIFO", '6', "", ""}, {"NULLDEV", '3', "", ""}}),
       "FILES"},
      {"a plain tar with a FIFO, a device and links", "TAR",
       hostile::tar_archive({{"FIFO", '6', "", ""}, {"NULLDEV", '3', "", ""}, {"ETC", '2', "/etc", ""},
                             {"HARD", '1', outside + "/victim", ""}}),
       "FILES"},
  };
  testing_support::RunResult r = run_all(uploads, {"TAVROD_UNPACK_LIMIT=1048576"});
  EXPECT_EQ(0, r.status) << r.out;
  expect_filed(uploads);
}

// Names the archivers once read as patterns: the infected V[1].ZIP beside
// the clean V1.ZIP is the one found infected, whatever the format; a virus
// deeper than clamscan's own limit of 15 directories is found; an archive
// deeper than Tavrod walks (256) is a bad archive and leaves nothing behind
// for the uploads after it.
TEST_F(HostileRun, PatternNamesDeepVirusesAndDeepArchives) {
  std::string deep_virus;
  for (int i = 0; i < 40; ++i) {
    deep_virus += "D/";
  }
  std::string too_deep;
  for (int i = 0; i < 260; ++i) {
    too_deep += "d/";
  }
  const std::vector<std::pair<std::string, Upload>> named = {
      {"V1.ZIP", {"clean, beside V[1].ZIP", "ZIP", fixtures::zip_archive({{"A.TXT", "clean\n"}}), "FILES"}},
      {"V[1].ZIP", {"infected, beside V1.ZIP", "ZIP", fixtures::zip_archive({{"EICAR.COM", e2e::eicar()}}), "INFECTED"}},
      {"W1.ARJ", {"clean, beside W[1].ARJ", "ARJ", fixtures::arj_archive({{"A.TXT", "clean\n"}}), "FILES"}},
      {"W[1].ARJ", {"infected, beside W1.ARJ", "ARJ", fixtures::arj_archive({{"EICAR.COM", e2e::eicar()}}), "INFECTED"}},
      {"-X.ZIP", {"a name that begins with -", "ZIP", fixtures::zip_archive({{"A.TXT", "dash\n"}}), "FILES"}},
      {"DEEPV.ZIP", {"a virus 40 directories deep", "ZIP",
                     fixtures::zip_archive({{deep_virus + "EICAR.COM", e2e::eicar()}}), "INFECTED"}},
      {"DEEP.ZIP", {"one entry 260 directories deep", "ZIP", fixtures::zip_archive({{too_deep + "X.TXT", "x\n"}}),
                    "BAD"}},
  };
  std::string list;
  for (const auto& [name, u] : named) {
    bbs.put("UPLOAD/" + name, u.bytes);
    list += name + " " + name + " " + u.what + "\n";
  }
  bbs.put("UPLOAD/AFTER.ZIP", good);
  list += "AFTER.ZIP AFTER.ZIP good\n";
  bbs.put_text("UPLOAD/FILES.BBS", list);
  testing_support::RunResult r = bbs.run({}, env);
  EXPECT_EQ(0, r.status) << r.out;
  for (const auto& [name, u] : named) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(bbs.exists(u.area + "/" + name)) << bbs.log();
    EXPECT_TRUE(contains(bbs.text(u.area + "/FILES.BBS"), "C:\\" + u.area + "\\" + name + " " + name + " " + u.what));
  }
  EXPECT_TRUE(bbs.exists("FILES/AFTER.ZIP"));
  EXPECT_EQ("", bbs.text("UPLOAD/FILES.BBS"));
  EXPECT_EQ(Lines{}, e2e::leftovers(bbs.root));
}

// Without the scanner, which is not the point here: the unpack, the check of
// the work directory and its removal.
TEST_F(HostileRun, HundredThousandEmptyFiles) {
  bbs.set("NOSCAN", "");
  std::vector<Entry> entries;
  for (int i = 0; i < 100000; ++i) {
    entries.push_back({"D" + std::to_string(i % 10) + "/F" + std::to_string(i), ""});
  }
  const std::vector<Upload> uploads = {{"100,000 empty files", "ZIP", fixtures::zip_archive(entries), "FILES"}};
  testing_support::RunResult r = run_all(uploads);
  EXPECT_EQ(0, r.status) << r.out;
  expect_filed(uploads);
}

// Entries that name a file outside the upload area: through "..", above the
// drive's top, by a host path, through a linked directory, or a link itself.
// Each named file is taken as the list says; nothing else is touched.
TEST_F(HostileRun, EntriesThatLeadOutOfTheUploadArea) {
  testing_support::make_dirs(bbs.at("OUT"));
  bbs.put("OUT/A.ZIP", good);
  bbs.put("OUT/OTHER.TXT", "stays\n");
  bbs.put("B.ZIP", good);
  for (const char* name : {"C.ZIP", "D.ZIP", "E.ZIP", "F.ZIP"}) {
    write_file(outside + "/" + name, good);
  }
  ASSERT_EQ(0, symlink(outside.c_str(), bbs.at("UPLOAD/LDIR").c_str()));
  ASSERT_EQ(0, symlink((outside + "/E.ZIP").c_str(), bbs.at("UPLOAD/E.ZIP").c_str()));
  bbs.put("UPLOAD/G.ZIP", good);
  bbs.put_text("UPLOAD/FILES.BBS",
               "C:\\UPLOAD\\..\\OUT\\A.ZIP A.ZIP up and over\n"
               "C:\\..\\..\\B.ZIP B.ZIP above the top of the drive\n"
               "../outside/C.ZIP C.ZIP a host path out of the BBS\n"
               "C:\\UPLOAD\\LDIR\\D.ZIP D.ZIP through a linked directory\n"
               "E.ZIP E.ZIP a link to a file outside\n" +
                   outside + "/F.ZIP F.ZIP an absolute host path\n"
                             "G.ZIP G.ZIP good\n");
  testing_support::RunResult r = bbs.run({}, env);
  EXPECT_EQ(0, r.status) << r.out;
  // Only the upload inside the area is filed; every entry that leads out is
  // written back as it was, and nothing outside is moved or read.
  EXPECT_EQ("C:\\FILES\\G.ZIP G.ZIP good\n", bbs.text("FILES/FILES.BBS"));
  EXPECT_EQ("C:\\UPLOAD\\..\\OUT\\A.ZIP A.ZIP up and over\n"
            "C:\\..\\..\\B.ZIP B.ZIP above the top of the drive\n"
            "../outside/C.ZIP C.ZIP a host path out of the BBS\n"
            "C:\\UPLOAD\\LDIR\\D.ZIP D.ZIP through a linked directory\n"
            "c:\\UPLOAD\\E.ZIP E.ZIP a link to a file outside\n" +
                outside + "/F.ZIP F.ZIP an absolute host path\n",
            bbs.text("UPLOAD/FILES.BBS"));
  EXPECT_EQ(5u, testing_support::count(bbs.log(), "lies outside the upload area")) << bbs.log();
  // Each on a line of its own that names it, before the run's last words.
  EXPECT_EQ(5u, testing_support::count(r.out, "[refused] -> kept: {")) << r.out;
  EXPECT_TRUE(contains(r.out, "\nB.ZIP        [refused] -> kept: {C:\\..\\..\\B.ZIP} (")) << r.out;
  EXPECT_LT(r.out.find("F.ZIP        [refused]"), r.out.find("Exiting, processing complete.")) << r.out;
  EXPECT_TRUE(contains(bbs.log(), "? Missing file: c:\\UPLOAD\\E.ZIP")) << bbs.log();
  EXPECT_EQ((Lines{"C.ZIP f", "D.ZIP f", "E.ZIP f", "F.ZIP f", "victim f"}), e2e::tree(outside));
  EXPECT_EQ("untouched\n", read_file(outside + "/victim"));
  EXPECT_EQ((Lines{"E.ZIP l", "FILES.BBS f", "LDIR l"}), e2e::tree(bbs.at("UPLOAD")));
  EXPECT_EQ((Lines{"A.ZIP f", "OTHER.TXT f"}), e2e::tree(bbs.at("OUT")));
  EXPECT_TRUE(bbs.exists("B.ZIP"));
  EXPECT_EQ(good, read_file(bbs.at("FILES/G.ZIP")));
  EXPECT_EQ(Lines{}, e2e::leftovers(bbs.root));
}

}  // namespace

namespace {

// An upload written again while it is checked (the caller uploads once more,
// or swaps the file after its scan) is not filed with bytes nobody checked,
// whatever the verdict on the bytes it held: it stays for the next run, which
// checks it whole.
TEST(HostileTiming, AnUploadChangedWhileItIsCheckedStaysForTheNextRun) {
  struct Case {
    const char* verdict;
    const char* upload;   // what it holds when it is opened
    const char* program;  // the program that swaps it
    const char* body;     // and then gives its verdict
  };
  for (const Case& c :
       {Case{"clean", "UP.ZIP", "scan", "exit 0\n"},
        Case{"infected", "UP.ZIP", "scan", "exit 13\n"},
        Case{"bad archive", "UP.ZIP", "pkunzip", "exit 3\n"},
        Case{"bad image", "UP.GIF", "img", "exit 1\n"}}) {
    SCOPED_TRACE(c.verdict);
    Bbs bbs;
    std::string name = c.upload;
    bool image = name == "UP.GIF";
    bbs.put("UPLOAD/" + name, image ? std::string("GIF89a a picture") : e2e::make_zip({{"CLEAN.TXT", "clean\n"}}));
    std::string swap = image ? std::string("GIF89a another picture") : e2e::make_zip({{"OTHER.TXT", "not what was scanned\n"}});
    bbs.put("SWAP", swap);
    bbs.put_text("UPLOAD/FILES.BBS", name + " " + name + " an upload\n");
    bbs.program(c.program, "cp \"" + bbs.at("SWAP") + "\" \"" + bbs.at("UPLOAD/.new") + "\"\nmv \"" +
                               bbs.at("UPLOAD/.new") + "\" \"" + bbs.at("UPLOAD/" + name) + "\"\n" + c.body);
    testing_support::RunResult r = bbs.run();
    EXPECT_EQ(0, r.status) << r.out;
    EXPECT_EQ(swap, read_file(bbs.at("UPLOAD/" + name)));
    EXPECT_EQ("c:\\UPLOAD\\" + name + " " + name + " an upload\n", bbs.text("UPLOAD/FILES.BBS"));
    EXPECT_FALSE(bbs.exists("FILES/" + name) || bbs.exists("BAD/" + name) ||
                 bbs.exists("INFECTED/" + name));
    EXPECT_TRUE(contains(bbs.log(), "? c:\\UPLOAD\\" + name +
                                        " changed while it was checked: it stays for the next run\n"))
        << bbs.log();
    EXPECT_TRUE(contains(r.out, " [changed] -> kept")) << r.out;

    bbs.default_programs();
    EXPECT_EQ(0, bbs.run().status);
    EXPECT_EQ(swap, read_file(bbs.at("FILES/" + name)));
  }
}

}  // namespace
