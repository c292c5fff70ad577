// The unpacking adapters, run with Tavrod's command lines on archives made by
// Debian's real packers where there is one, and on stored archives written by
// the fixtures for the DOS formats that have none.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adapters/adapter_run.h"
#include "adapters/archive_fixtures.h"
#include "tests/support/test_support.h"

namespace {

using adapter_run::Dirs;
using adapter_run::run_adapter;
using adapter_run::tree;
using fixtures::Entry;
using testing_support::read_file;
using testing_support::run;
using testing_support::write_file;
using Lines = std::vector<std::string>;

// The content every packer test archive holds: a file, a dot file and a file
// in a subdirectory.
void make_content(const std::string& dir) {
  testing_support::make_dirs(dir + "/SUB");
  write_file(dir + "/README.TXT", "read me\r\n");
  write_file(dir + "/.dotfile", "dot\n");
  write_file(dir + "/SUB/INNER.TXT", "inner\n");
}

const Lines k_content = {".dotfile f", "README.TXT f", "SUB d", "SUB/INNER.TXT f"};

// Command lines as Tavrod builds them, ARCHIVE and WORK filled in.
Lines command(const Lines& form, const std::string& archive, const std::string& work) {
  Lines args;
  for (const std::string& word : form) {
    if (word == "ARCHIVE") {
      args.push_back(archive);
    } else if (word == "WORK") {
      args.push_back(work);
    } else if (word == "WORK*.*") {
      args.push_back(work + "*.*");
    } else {
      args.push_back(word);
    }
  }
  return args;
}

TEST(Unpack, ZipFromRealZipLandsInWorkDirectory) {
  Dirs d;
  make_content(d.tmp / "src");
  ASSERT_EQ(0, run({"zip", "-q", "-r", d.upload + "/A.ZIP", "."}, d.tmp / "src").status);
  auto r = run_adapter("pkunzip", {"-d", "-o", d.upload + "/A.ZIP", d.work});
  EXPECT_EQ(0, r.status) << r.out;
  EXPECT_EQ(k_content, tree(d.work));
  EXPECT_EQ("inner\n", read_file(d.work + "SUB/INNER.TXT"));
}

TEST(Unpack, SelfExtractingZipWithWarningStubIsUnpacked) {
  Dirs d;
  make_content(d.tmp / "src");
  ASSERT_EQ(0, run({"zip", "-q", "-r", d.tmp / "a.zip", "."}, d.tmp / "src").status);
  write_file(d.upload + "/A.EXE", fixtures::dos_stub() + read_file(d.tmp / "a.zip"));
  auto r = run_adapter("pkunzip", {"-d", "-o", d.upload + "/A.EXE", d.work});
  EXPECT_EQ(0, r.status) << r.out;
  EXPECT_EQ(k_content, tree(d.work));
}

// ANSI art as BBS ZIPs carry it, `bytes` long, in place of the empty comment
// of `zip` (its last two bytes, the comment's length).
std::string with_comment(std::string zip, size_t bytes) {
  std::string art;
  while (art.size() < bytes) {
    art += "\x1b[1;33m#*#*#*#*#*#*#*#*#*#*#*#*#*#*#*#*\x1b[0m\r\n";
  }
  art.resize(bytes);
  zip[zip.size() - 2] = static_cast<char>(bytes & 0xff);
  zip[zip.size() - 1] = static_cast<char>(bytes >> 8);
  return zip + art;
}

// unzip takes comments up to 65535 bytes; libarchive alone looks for the end
// record in the last 16 KiB only. A self-extracting or ZIP64 one as well,
// and the work directory packs back into the upload.
TEST(Unpack, ZipWithAnArchiveCommentUpTo64KiB) {
  for (bool zip64 : {false, true}) {
    Dirs d;
    make_content(d.tmp / "src");
    Lines argv = {"zip", "-q", "-r", d.tmp / "a.zip", "."};
    if (zip64) {
      argv.insert(argv.begin() + 1, "-fz");
    }
    ASSERT_EQ(0, run(argv, d.tmp / "src").status);
    const std::string zip = read_file(d.tmp / "a.zip");
    ASSERT_EQ(zip64, zip.find("PK\x06\x06") != std::string::npos);
    // Also as Info-ZIP's own -z writes one.
    write_file(d.tmp / "art.txt", std::string(20000, '#'));
    write_file(d.tmp / "z.zip", zip);
    ASSERT_EQ(0, run({"sh", "-c", "zip -q -z \"$0\" < \"$1\"", d.tmp / "z.zip", d.tmp / "art.txt"}).status);
    std::vector<std::pair<std::string, std::string>> cases = {
        {"zip -z", read_file(d.tmp / "z.zip")},
        {"16362 bytes", with_comment(zip, 16362)},
        {"65535 bytes", with_comment(zip, 65535)},
    };
    // Behind a stub whose length its offsets leave out (as in the test
    // above), a ZIP64 one of several entries is unreadable, comment or not.
    if (!zip64) {
      cases.push_back({"self-extracting", fixtures::dos_stub() + with_comment(zip, 65535)});
    }
    for (const auto& [what, bytes] : cases) {
      SCOPED_TRACE(what + (zip64 ? " ZIP64" : ""));
      write_file(d.upload + "/A.ZIP", bytes);
      if (what != "self-extracting") {
        ASSERT_EQ(0, run({"unzip", "-tq", d.upload + "/A.ZIP"}).status);
      }
      auto r = run_adapter("pkunzip", {"-d", "-o", d.upload + "/A.ZIP", d.work});
      EXPECT_EQ(0, r.status) << r.out;
      EXPECT_EQ(k_content, tree(d.work));
      r = run_adapter("pkzip", {"-exm", "-r", "-p", d.upload + "/A.ZIP", d.work + "*.*"});
      EXPECT_EQ(0, r.status) << r.out;
      EXPECT_EQ(Lines{}, tree(d.work));
    }
  }
}

TEST(Unpack, ArjFromRealArjLandsInWorkDirectory) {
  Dirs d;
  testing_support::make_dirs(d.tmp / "src/SUB");
  write_file(d.tmp / "src/README.TXT", "read me\r\n");
  write_file(d.tmp / "src/SUB/.inner", "inner\n");
  ASSERT_EQ(0, run({"/usr/bin/arj", "a", "-r", "-y", d.upload + "/A.ARJ"}, d.tmp / "src").status);
  auto r = run_adapter("arj", {"x", "-y", d.upload + "/A.ARJ", d.work});
  EXPECT_EQ(0, r.status) << r.out;
  EXPECT_EQ((Lines{"README.TXT f", "SUB d", "SUB/.inner f"}), tree(d.work));
}

// An archive of one chapter lists the chapter's label as an entry, which
// no extraction makes a file of: its files are unpacked all the same. Of
// several chapters arj lists and unpacks only the last: the files of the
// others would escape the scan, so such an archive is a bad one.
TEST(Unpack, ArjArchiveOfChapters) {
  Dirs d;
  write_file(d.tmp / "C.TXT", "first chapter\n");
  ASSERT_EQ(0, run({"/usr/bin/arj", "ac", "-y", d.upload + "/B.ARJ", "C.TXT"}, d.tmp.path).status);
  auto r = run_adapter("arj", {"x", "-y", d.upload + "/B.ARJ", d.work});
  EXPECT_EQ(0, r.status) << r.out;
  EXPECT_EQ(Lines{"C.TXT f"}, tree(d.work));
  Dirs two;
  write_file(two.tmp / "C.TXT", "first chapter\n");
  ASSERT_EQ(0, run({"/usr/bin/arj", "ac", "-y", two.upload + "/B.ARJ", "C.TXT"}, two.tmp.path).status);
  write_file(two.tmp / "D.TXT", "second chapter\n");
  ASSERT_EQ(0, run({"/usr/bin/arj", "ac", "-y", two.upload + "/B.ARJ", "D.TXT"}, two.tmp.path).status);
  r = run_adapter("arj", {"x", "-y", two.upload + "/B.ARJ", two.work});
  EXPECT_EQ(1, r.status) << r.out;
  EXPECT_TRUE(testing_support::contains(r.out, "it holds several chapters")) << r.out;
  EXPECT_EQ(Lines{}, tree(two.work));
}

// Started with SIGCHLD ignored (an exec passes that on), the adapter still
// gets arj's exit code: a good archive is unpacked, a cut one refused.
TEST(Unpack, AChildSignalIgnoredByTheCallerCostsNoExitCode) {
  for (size_t cut : {0, 20}) {
    SCOPED_TRACE(cut);
    Dirs d;
    write_file(d.tmp / "A.TXT", "a\n");
    ASSERT_EQ(0, run({"/usr/bin/arj", "a", "-y", d.tmp / "A.ARJ", "A.TXT"}, d.tmp.path).status);
    std::string whole = read_file(d.tmp / "A.ARJ");
    write_file(d.upload + "/A.ARJ", whole.substr(0, whole.size() - cut));
    auto r = run({"perl", "-e", "$SIG{CHLD} = 'IGNORE'; exec { $ARGV[0] } @ARGV or exit 127",
                  adapter_run::adapter("arj"), "x", "-y", d.upload + "/A.ARJ", d.work});
    EXPECT_EQ(cut == 0, r.status == 0) << r.status << r.out;
    EXPECT_EQ(cut == 0 ? Lines{"A.TXT f"} : Lines{}, tree(d.work));
  }
}

// An archive comment whose lines look like the entries of arj's listing.
TEST(Unpack, ArjCommentIsNoEntry) {
  Dirs d;
  write_file(d.tmp / "A.TXT", "a\n");
  write_file(d.tmp / "comment", "001) ../FAKE.TXT\r\n1) Read me first\r\n");
  ASSERT_EQ(0, run({"/usr/bin/arj", "a", "-y", d.upload + "/A.ARJ", "A.TXT", "-z" + (d.tmp / "comment")},
                   d.tmp.path)
                   .status);
  auto r = run_adapter("arj", {"x", "-y", d.upload + "/A.ARJ", d.work});
  EXPECT_EQ(0, r.status) << r.out;
  EXPECT_EQ(Lines{"A.TXT f"}, tree(d.work));
}

TEST(Unpack, ArcFromRealArcThroughEveryArcCommandLine) {
  const std::vector<std::pair<std::string, Lines>> forms = {
      {"pkunpak", {"-r", "ARCHIVE", "WORK"}},
      {"xarc", {"/o", "ARCHIVE", "WORK"}},
      {"arc", {"xzo", "ARCHIVE", "WORK*.*"}},
  };
  for (const auto& [name, form] : forms) {
    SCOPED_TRACE(name);
    Dirs d;
    std::string text(3000, 'a');
    write_file(d.tmp / "A.TXT", text);
    write_file(d.tmp / "zero.bin", std::string(5000, '\0'));
    ASSERT_EQ(0, run({"arc", "aw", d.upload + "/A.ARC", "A.TXT", "zero.bin"}, d.tmp.path).status);
    auto r = run_adapter(name, command(form, d.upload + "/A.ARC", d.work));
    EXPECT_EQ(0, r.status) << r.out;
    EXPECT_EQ((Lines{"A.TXT f", "zero.bin f"}), tree(d.work));
    EXPECT_EQ(text, read_file(d.work + "A.TXT"));
  }
}

// Formats without a free Debian packer: stored archives from the fixtures,
// each also behind a DOS stub where Tavrod may meet it self-extracting.
struct FixtureCase {
  std::string name;
  std::string adapter;
  Lines form;
  std::string archive;
};

TEST(Unpack, FixtureArchivesOfEveryKind) {
  const std::vector<Entry> entries = {{"HELLO.TXT", "hello\n"}, {"SUB\\INNER.TXT", "inner\n"}};
  const std::vector<Entry> flat = {{"HELLO.TXT", "hello\n"}, {"INNER.TXT", "inner\n"}};
  const Lines nested = {"HELLO.TXT f", "SUB d", "SUB/INNER.TXT f"};
  const Lines plain = {"HELLO.TXT f", "INNER.TXT f"};
  const std::string lzh = fixtures::lzh_archive(entries);
  const std::string arc = fixtures::arc_archive(flat);
  const std::vector<std::pair<FixtureCase, Lines>> cases = {
      {{"LZH", "lha", {"x", "/m+c+", "ARCHIVE", "WORK"}, lzh}, nested},
      {{"LZH SFX", "lha", {"x", "/m+c+", "ARCHIVE", "WORK"}, fixtures::dos_stub() + lzh}, nested},
      {{"ARC SFX", "pkunpak", {"-r", "ARCHIVE", "WORK"}, fixtures::dos_stub() + arc}, plain},
      // PKPAK's stub: the archive starts at 7716, whatever the header says.
      {{"ARC SFX at 7716", "xarc", {"/o", "ARCHIVE", "WORK"},
        fixtures::dos_stub() + std::string(7716 - 512, '\x90') + arc},
       plain},
      {{"ARJ for DOS", "arj", {"x", "-y", "ARCHIVE", "WORK"},
        fixtures::arj_archive({{"HELLO.TXT", "hello\n"}, {"SUB/INNER.TXT", "inner\n"}})},
       nested},
      {{"ZOO", "zoo", {"xO", "ARCHIVE"}, fixtures::zoo_archive(flat)}, plain},
      {{"ZOO SFX", "zoo", {"xO", "ARCHIVE"}, fixtures::dos_stub() + fixtures::zoo_archive(flat)}, plain},
      {{"RAR", "rar", {"x", "/o+", "/y", "/c-", "/std", "ARCHIVE", "WORK"}, fixtures::rar_archive(entries)},
       nested},
      {{"RAR SFX", "rar", {"x", "/o+", "/y", "/c-", "/std", "ARCHIVE", "WORK"},
        fixtures::dos_stub() + fixtures::rar_archive(entries)},
       nested},
  };
  for (const auto& [c, expected] : cases) {
    SCOPED_TRACE(c.name);
    Dirs d;
    write_file(d.upload + "/UPLOAD", c.archive);
    // ZOO runs in the work directory and gets no directory argument.
    auto r = run_adapter(c.adapter, command(c.form, d.upload + "/UPLOAD", d.work), {}, d.work);
    EXPECT_EQ(0, r.status) << r.out;
    EXPECT_EQ(expected, tree(d.work));
    EXPECT_EQ("hello\n", read_file(d.work + "HELLO.TXT"));
  }
}

// One byte of an entry's stored data changed: every unpacker finds that the
// data fails its checksum (libarchive alone passes it in a RAR).
TEST(Unpack, DataThatFailsItsChecksumIsABadArchive) {
  const std::vector<Entry> entries = {{"DATA.TXT", std::string(3000, 'q')}};
  const std::vector<FixtureCase> cases = {
      {"ZIP", "pkunzip", {"-d", "-o", "ARCHIVE", "WORK"}, fixtures::zip_archive(entries)},
      {"LZH", "lha", {"x", "/m+c+", "ARCHIVE", "WORK"}, fixtures::lzh_archive(entries)},
      {"ARC", "pkunpak", {"-r", "ARCHIVE", "WORK"}, fixtures::arc_archive(entries)},
      {"ARJ", "arj", {"x", "-y", "ARCHIVE", "WORK"}, fixtures::arj_archive(entries)},
      {"ZOO", "zoo", {"xO", "ARCHIVE"}, fixtures::zoo_archive(entries)},
      {"RAR", "rar", {"x", "/o+", "/y", "/c-", "/std", "ARCHIVE", "WORK"}, fixtures::rar_archive(entries)},
      {"RAR SFX", "rar", {"x", "/o+", "/y", "/c-", "/std", "ARCHIVE", "WORK"},
       fixtures::dos_stub() + fixtures::rar_archive(entries)},
  };
  for (const FixtureCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string damaged = c.archive;
    size_t data = damaged.find(std::string(100, 'q'));
    ASSERT_NE(std::string::npos, data);
    damaged[data + 1500] = 'r';
    Dirs d;
    write_file(d.upload + "/UPLOAD", damaged);
    auto r = run_adapter(c.adapter, command(c.form, d.upload + "/UPLOAD", d.work), {}, d.work);
    EXPECT_EQ(1, r.status) << r.out;
    EXPECT_EQ(Lines{}, tree(d.work));
  }
}

TEST(Unpack, UnreadableArchivesAreBadArchivesAndLeaveNothing) {
  const std::vector<std::pair<std::string, Lines>> forms = {
      {"pkunzip", {"-d", "-o", "ARCHIVE", "WORK"}},
      {"arj", {"x", "-y", "ARCHIVE", "WORK"}},
      {"pkunpak", {"-r", "ARCHIVE", "WORK"}},
      {"xarc", {"/o", "ARCHIVE", "WORK"}},
      {"lha", {"x", "/m+c+", "ARCHIVE", "WORK"}},
      {"rar", {"x", "/o+", "/y", "/c-", "/std", "ARCHIVE", "WORK"}},
      {"zoo", {"xO", "ARCHIVE"}},
  };
  const std::vector<std::pair<std::string, std::string>> archives = {
      {"garbage", "this is no archive at all\n"},
      {"missing", ""},
  };
  for (const auto& [name, form] : forms) {
    for (const auto& [what, bytes] : archives) {
      SCOPED_TRACE(name + " " + what);
      Dirs d;
      if (what != "missing") {
        write_file(d.upload + "/BAD", bytes);
      }
      auto r = run_adapter(name, command(form, d.upload + "/BAD", d.work), {}, d.work);
      EXPECT_NE(0, r.status) << r.out;
      EXPECT_EQ(Lines{}, tree(d.work));
    }
  }
}

TEST(Unpack, ArcPlusHasNoLinuxUnpackerAndFailsHonestly) {
  Dirs d;
  write_file(d.upload + "/A.ARC", fixtures::arc_archive({{"A.TXT", "compressed\n"}}, 20));
  for (std::string name : {"xarc", "pkunpak"}) {
    auto r = run_adapter(name, command({name == "xarc" ? "/o" : "-r", "ARCHIVE", "WORK"},
                                       d.upload + "/A.ARC", d.work));
    EXPECT_NE(0, r.status) << r.out;
    EXPECT_EQ(Lines{}, tree(d.work));
  }
}

// The upload would be scanned and repacked without the entry.
TEST(Unpack, EntryOfAnUnknownMethodMakesABadArchive) {
  Dirs d;
  Entry unknown{"LZMA.TXT", "not really lzma", false, 14};
  write_file(d.upload + "/A.ZIP", fixtures::zip_archive({{"OK.TXT", "ok\n"}, unknown}));
  auto r = run_adapter("pkunzip", {"-d", "-o", d.upload + "/A.ZIP", d.work});
  EXPECT_EQ(1, r.status) << r.out;
  EXPECT_EQ(Lines{}, tree(d.work));
}

// A password prompt would wait on the terminal that Tavrod gives its
// children; it must fail at once instead. `script` supplies such a terminal.
TEST(Unpack, EncryptedZipDoesNotWaitForAPassword) {
  Dirs d;
  write_file(d.tmp / "S.TXT", "secret\n");
  ASSERT_EQ(0, run({"zip", "-q", "-P", "pw", d.upload + "/E.ZIP", "S.TXT"}, d.tmp.path).status);
  std::string cmd = adapter_run::adapter("pkunzip") + " -d -o " + d.upload + "/E.ZIP " + d.work;
  auto r = run({"timeout", "120", "script", "-qec", cmd, "/dev/null"});
  EXPECT_NE(0, r.status) << r.out;
  EXPECT_NE(124, r.status) << "waited for a password: " << r.out;
  EXPECT_EQ(Lines{}, tree(d.work));
}

// ZIP needs no tool (libarchive reads it in process); ARJ still does.
TEST(Unpack, MissingToolGives127AndOneLine) {
  Dirs d;
  testing_support::make_dirs(d.tmp / "empty");
  write_file(d.upload + "/A.ARJ", fixtures::arj_archive({{"A", "a"}}));
  auto r = run_adapter("arj", {"x", "-y", d.upload + "/A.ARJ", d.work}, {"TAVROD_TOOL_PATH=" + (d.tmp / "empty")});
  EXPECT_EQ(127, r.status);
  EXPECT_EQ("arj: arj is not installed (searched " + (d.tmp / "empty") + ")\n", r.out);
  EXPECT_EQ(Lines{}, tree(d.work));
}

TEST(Unpack, UnknownCommandLineIsRefusedWithUsage) {
  Dirs d;
  auto r = run_adapter("rar", {"a", "/y", d.upload + "/A.RAR", d.work});
  EXPECT_EQ(2, r.status);
  EXPECT_EQ("rar: unsupported command line; expected: rar x /o+ /y /c- /std ARCHIVE WORKDIR\n", r.out);
}

// The ZIP with every central directory entry marked as made on MS-DOS.
std::string made_on_dos(std::string zip) {
  for (size_t at = zip.find("PK\x01\x02"); at != std::string::npos; at = zip.find("PK\x01\x02", at + 4)) {
    zip[at + 4] = 20;
    zip[at + 5] = 0;
  }
  return zip;
}

// A name made on DOS keeps its bytes: "M\x8eRCHEN.TXT" is CP437 for
// "MÄRCHEN.TXT", and is neither turned into Latin-1 nor into UTF-8.
TEST(Unpack, DosNamesKeepTheirBytes) {
  const std::string name = "M\x8eRCHEN.TXT";
  const std::vector<Entry> entries = {{name, "es war einmal\n"}, {"SUB\\\x81" "BER.TXT", "u\n"}};
  const std::vector<FixtureCase> cases = {
      {"ZIP", "pkunzip", {"-d", "-o", "ARCHIVE", "WORK"}, made_on_dos(fixtures::zip_archive(entries))},
      {"LZH", "lha", {"x", "/m+c+", "ARCHIVE", "WORK"}, fixtures::lzh_archive(entries)},
      {"RAR", "rar", {"x", "/o+", "/y", "/c-", "/std", "ARCHIVE", "WORK"}, fixtures::rar_archive(entries)},
  };
  for (const FixtureCase& c : cases) {
    SCOPED_TRACE(c.name);
    Dirs d;
    write_file(d.upload + "/UPLOAD", c.archive);
    auto r = run_adapter(c.adapter, command(c.form, d.upload + "/UPLOAD", d.work));
    EXPECT_EQ(0, r.status) << r.out;
    EXPECT_EQ((Lines{name + " f", "SUB d", "SUB/\x81" "BER.TXT f"}), tree(d.work));
    EXPECT_EQ("es war einmal\n", read_file(d.work + name));
  }
}

// Methods that Debian's unzip does not read, written by 7-Zip and zip.
TEST(Unpack, ZipOfMethodsUnzipCannotReadIsUnpacked) {
  const std::vector<std::pair<std::string, Lines>> packers = {
      {"LZMA", {"7zz", "a", "-bd", "-tzip", "-mm=LZMA"}},
      {"PPMd", {"7zz", "a", "-bd", "-tzip", "-mm=PPMd"}},
      {"bzip2", {"zip", "-q", "-Z", "bzip2"}},
  };
  for (const auto& [method, packer] : packers) {
    SCOPED_TRACE(method);
    Dirs d;
    std::string text;
    for (int i = 0; i < 2000; ++i) {
      text += "line " + std::to_string(i) + "\n";
    }
    write_file(d.tmp / "TEXT.TXT", text);
    Lines argv = packer;
    argv.push_back(d.upload + "/A.ZIP");
    argv.push_back("TEXT.TXT");
    ASSERT_EQ(0, run(argv, d.tmp.path).status) << method;
    auto r = run_adapter("pkunzip", {"-d", "-o", d.upload + "/A.ZIP", d.work});
    EXPECT_EQ(0, r.status) << r.out;
    EXPECT_EQ(text, read_file(d.work + "TEXT.TXT"));
  }
}

// An upload's name is no pattern and no option: "V[1].ZIP" beside "V1.ZIP",
// or a name that begins with "-", is the file each tool reads.
TEST(Unpack, UploadNamesAreTakenLiterally) {
  struct Literal {
    std::string adapter;
    Lines form;
    std::string (*archive)(const std::string& text);
    std::string ext;
  };
  const std::vector<Literal> cases = {
      {"pkunzip", {"-d", "-o", "ARCHIVE", "WORK"}, [](const std::string& t) { return fixtures::zip_archive({{"WHO.TXT", t}}); }, "ZIP"},
      {"arj", {"x", "-y", "ARCHIVE", "WORK"}, [](const std::string& t) { return fixtures::arj_archive({{"WHO.TXT", t}}); }, "ARJ"},
      {"pkunpak", {"-r", "ARCHIVE", "WORK"}, [](const std::string& t) { return fixtures::arc_archive({{"WHO.TXT", t}}); }, "ARC"},
      {"lha", {"x", "/m+c+", "ARCHIVE", "WORK"}, [](const std::string& t) { return fixtures::lzh_archive({{"WHO.TXT", t}}); }, "LZH"},
      {"rar", {"x", "/o+", "/y", "/c-", "/std", "ARCHIVE", "WORK"}, [](const std::string& t) { return fixtures::rar_archive({{"WHO.TXT", t}}); }, "RAR"},
      {"zoo", {"xO", "ARCHIVE"}, [](const std::string& t) { return fixtures::zoo_archive({{"WHO.TXT", t}}); }, "ZOO"},
  };
  for (const Literal& c : cases) {
    for (const char* stem : {"V[1]", "-V", "V*", "V?"}) {
      SCOPED_TRACE(c.adapter + " " + std::string(stem));
      Dirs d;
      write_file(d.upload + "/V1." + c.ext, c.archive("the other upload\n"));
      write_file(d.upload + "/Vx." + c.ext, c.archive("another one\n"));
      std::string mine = d.upload + "/" + stem + "." + c.ext;
      write_file(mine, c.archive("this upload\n"));
      auto r = run_adapter(c.adapter, command(c.form, mine, d.work), {}, d.work);
      EXPECT_EQ(0, r.status) << r.out;
      EXPECT_EQ(Lines{"WHO.TXT f"}, tree(d.work));
      EXPECT_EQ("this upload\n", read_file(d.work + "WHO.TXT"));
    }
  }
}

// Paths relative to the current directory: the tools run elsewhere (in the
// staging or the work directory) and still find the archive and the files.
TEST(Unpack, RelativePathsReachTheTools) {
  const std::vector<std::pair<std::string, Lines>> unpacks = {
      {"arj", {"x", "-y", "up/A.ARJ", "work/"}},
      {"pkunpak", {"-r", "up/A.ARC", "work/"}},
      {"pkunzip", {"-d", "-o", "up/A.ZIP", "work/"}},
  };
  const std::vector<std::pair<std::string, Lines>> packs = {
      {"pkzip", {"-exm", "-r", "-p", "up/NEW.ZIP", "work/*.*"}},
      {"arj", {"m", "-r", "-y", "-e1", "up/NEW.ARJ", "work/*.*"}},
      {"arc", {"amz", "up/NEW.ARC", "work/*.*"}},
  };
  Dirs d;
  write_file(d.tmp / "A.TXT", "a\n");
  for (const char* packer : {"arj a -y up/A.ARJ A.TXT", "arc aw up/A.ARC A.TXT", "zip -q up/A.ZIP A.TXT"}) {
    ASSERT_EQ(0, run({"sh", "-c", packer}, d.tmp.path).status) << packer;
  }
  for (size_t i = 0; i < unpacks.size(); ++i) {
    SCOPED_TRACE(unpacks[i].first + " then " + packs[i].first);
    auto r = run_adapter(unpacks[i].first, unpacks[i].second, {}, d.tmp.path);
    EXPECT_EQ(0, r.status) << r.out;
    EXPECT_EQ(Lines{"A.TXT f"}, tree(d.work));
    r = run_adapter(packs[i].first, packs[i].second, {}, d.tmp.path);
    EXPECT_EQ(0, r.status) << r.out;
    EXPECT_EQ(Lines{}, tree(d.work));
  }
  EXPECT_EQ((Lines{"A.ARC f", "A.ARJ f", "A.ZIP f", "NEW.ARC f", "NEW.ARJ f", "NEW.ZIP f"}), tree(d.upload));
}

}  // namespace
