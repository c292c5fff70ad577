// The packing adapters: a repack succeeds only with every file of the work
// directory in the new archive, and a failed one leaves the old upload as it
// was, with no half-made archive beside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "adapters/adapter_run.h"
#include "tests/support/test_support.h"

namespace {

using adapter_run::Dirs;
using adapter_run::run_adapter;
using adapter_run::tree;
using testing_support::make_dirs;
using testing_support::read_file;
using testing_support::run;
using testing_support::write_file;
using Lines = std::vector<std::string>;

struct Packer {
  std::string adapter;
  Lines switches;         // before the new archive's path
  Lines list;             // lists the new archive, its path appended
  std::string extension;  // of the new archive
};

const Packer k_pkzip = {"pkzip", {"-exm", "-r", "-p"}, {"unzip", "-Z1"}, "ZIP"};
// arj's verbose listing: the name, then a line whose mode begins with "d" for
// a directory.
const Packer k_arj = {"arj",
                      {"m", "-r", "-y", "-e1"},
                      {"sh", "-c",
                       "/usr/bin/arj v \"$0\" | awk '/^[0-9]+\\) / { sub(/^[0-9]+\\) /, \"\"); name = $0; next }"
                       " name != \"\" { if ($0 !~ / d[-r][-w][-x]/) print name; name = \"\" }'"},
                      "ARJ"};
const Packer k_arc = {"arc", {"amz"}, {"sh", "-c", "nomarch -lU \"$0\" | cut -f1 | sed 's/ *$//'"}, "ARC"};

testing_support::RunResult repack(const Packer& p, const Dirs& d, const std::string& target) {
  Lines args = p.switches;
  args.push_back(target);
  args.push_back(d.work + "*.*");
  return run_adapter(p.adapter, args);
}

Lines listing(const Packer& p, const std::string& archive) {
  Lines argv = p.list;
  argv.push_back(archive);
  auto r = run(argv);
  Lines names;
  size_t start = 0;
  for (size_t end; (end = r.out.find('\n', start)) != std::string::npos; start = end + 1) {
    std::string name = r.out.substr(start, end - start);
    if (!name.empty() && name.back() != '/') {
      names.push_back(name);
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(Pack, EveryFileOfTheWorkDirectoryMovesIntoTheNewArchive) {
  for (const Packer& p : {k_pkzip, k_arj}) {
    SCOPED_TRACE(p.adapter);
    Dirs d;
    make_dirs(d.work + "SUB/DEEP");
    make_dirs(d.work + "EMPTY");
    write_file(d.work + "README.TXT", "read me\n");
    write_file(d.work + "SUB/.hidden", "dot\n");
    write_file(d.work + "SUB/DEEP/Q.TXT", "q\n");
    ASSERT_EQ(0, run({"ln", "-s", "README.TXT", d.work + "LINK"}).status);
    std::string target = d.upload + "/NEW." + p.extension;
    auto r = repack(p, d, target);
    EXPECT_EQ(0, r.status) << r.out;
    EXPECT_EQ((Lines{"LINK", "README.TXT", "SUB/.hidden", "SUB/DEEP/Q.TXT"}), listing(p, target));
    EXPECT_EQ(Lines{}, tree(d.work));
    EXPECT_EQ(Lines{"NEW." + p.extension + " f"}, tree(d.upload));
  }
}

TEST(Pack, ArcTakesFlatShortNames) {
  Dirs d;
  write_file(d.work + "A.TXT", "a\n");
  write_file(d.work + "noext", "n\n");
  auto r = repack(k_arc, d, d.upload + "/NEW.ARC");
  EXPECT_EQ(0, r.status) << r.out;
  EXPECT_EQ((Lines{"A.TXT", "noext"}), listing(k_arc, d.upload + "/NEW.ARC"));
  EXPECT_EQ(Lines{}, tree(d.work));
}

TEST(Pack, PkpakPacksArcWithoutMoving) {
  Dirs d;
  write_file(d.work + "A.TXT", "a\n");
  auto r = run_adapter("pkpak", {"-a", d.upload + "/NEW.ARC", d.work + "*.*"});
  EXPECT_EQ(0, r.status) << r.out;
  EXPECT_EQ(Lines{"A.TXT"}, listing(k_arc, d.upload + "/NEW.ARC"));
  EXPECT_EQ(Lines{"A.TXT f"}, tree(d.work));
}

// ZIP into ZIP: the new archive has the upload's own name. It replaces the
// upload whole; the entries of the old one do not survive in it.
TEST(Pack, RepackIntoTheUploadItselfReplacesIt) {
  for (const Packer& p : {k_pkzip, k_arj, k_arc}) {
    SCOPED_TRACE(p.adapter);
    Dirs d;
    std::string upload = d.upload + "/UP." + p.extension;
    write_file(d.work + "OLD.TXT", "old\n");
    ASSERT_EQ(0, repack(p, d, upload).status);
    write_file(d.work + "NEW.TXT", "new\n");
    auto r = repack(p, d, upload);
    EXPECT_EQ(0, r.status) << r.out;
    EXPECT_EQ(Lines{"NEW.TXT"}, listing(p, upload));
  }
}

// Each of these work directories cannot go whole into the packer's format.
struct Incomplete {
  std::string name;
  Packer packer;
  void (*make)(const std::string& work);
};

TEST(Pack, IncompleteArchiveFailsAndKeepsTheUpload) {
  const std::vector<Incomplete> cases = {
      {"zip skips a FIFO", k_pkzip,
       [](const std::string& w) { run({"mkfifo", w + "PIPE"}); }},
      {"arj cannot take a name that begins with a dot", k_arj,
       [](const std::string& w) { write_file(w + ".dotfile", "d\n"); }},
      {"nor an empty directory that does", k_arj, [](const std::string& w) { make_dirs(w + ".empty"); }},
      {"arc skips a long name", k_arc,
       [](const std::string& w) { write_file(w + "longer-than-dos.text", "l\n"); }},
      {"arc has no subdirectories", k_arc,
       [](const std::string& w) {
         make_dirs(w + "SUB");
         write_file(w + "SUB/A.TXT", "a\n");
       }},
      {"a name with a line break", k_pkzip, [](const std::string& w) { write_file(w + "two\nlines", "x\n"); }},
      {"an empty work directory", k_pkzip, [](const std::string&) {}},
  };
  for (const Incomplete& c : cases) {
    SCOPED_TRACE(c.name);
    Dirs d;
    std::string upload = d.upload + "/UP." + c.packer.extension;
    write_file(upload, "the old upload\n");
    write_file(d.work + "KEEP.TXT", "k\n");
    if (c.name == "an empty work directory") {
      run({"rm", d.work + "KEEP.TXT"});
    }
    c.make(d.work);
    Lines before = tree(d.work);
    auto r = repack(c.packer, d, upload);
    EXPECT_EQ(1, r.status) << r.out;
    EXPECT_EQ("the old upload\n", read_file(upload));
    EXPECT_EQ(Lines{"UP." + c.packer.extension + " f"}, tree(d.upload));
    EXPECT_EQ(before, tree(d.work));
  }
}

TEST(Pack, FailureMessageNamesTheUploadThatWasKept) {
  Dirs d;
  write_file(d.work + "longer-than-dos.text", "l\n");
  auto r = repack(k_arc, d, d.upload + "/UP.ARC");
  EXPECT_NE(std::string::npos,
            r.out.find("arc: the new archive would not hold every file of " + d.tmp.path +
                       "/work: kept " + d.upload + "/UP.ARC as it was\n"))
      << r.out;
}

TEST(Pack, ArjHardLinksBecomePlainFiles) {
  Dirs d;
  write_file(d.work + "A.TXT", "same\n");
  ASSERT_EQ(0, run({"ln", d.work + "A.TXT", d.work + "B.TXT"}).status);
  ASSERT_EQ(0, repack(k_arj, d, d.upload + "/NEW.ARJ").status);
  auto r = run_adapter("arj", {"x", "-y", d.upload + "/NEW.ARJ", d.work});
  EXPECT_EQ(0, r.status) << r.out;
  EXPECT_EQ("same\n", read_file(d.work + "A.TXT"));
  EXPECT_EQ("same\n", read_file(d.work + "B.TXT"));
}

// Names that packers read as options, patterns or standard input are files
// like any other: each is stored with its bytes (a ZIP repack of a file
// named "-" used to store an empty entry).
TEST(Pack, NamesThatLookLikeOptionsKeepTheirBytes) {
  // "@L" would be a list file (L.CMD, naming a file outside) to arc.
  const Lines names = {"-", "--", "-r", "@", "@L", "*", "?", "[1]"};
  struct Unpacker {
    Packer packer;
    Lines unpack;  // run in an empty directory, the archive appended
  };
  const std::vector<Unpacker> cases = {
      {k_pkzip, {"unzip", "-q"}},
      {k_arj, {"/usr/bin/arj", "x", "-y"}},
      {k_arc, {"nomarch", "-U"}},
  };
  for (const Unpacker& c : cases) {
    SCOPED_TRACE(c.packer.adapter);
    Dirs d;
    for (const std::string& name : names) {
      write_file(d.work + name, "the bytes of " + name + "\n");
    }
    write_file(d.tmp / "OUTSIDE.TXT", "not for the archive\n");
    write_file(d.work + "L.CMD", d.tmp / "OUTSIDE.TXT\r\n");
    if (c.packer.adapter != "arc") {
      make_dirs(d.work + "-SUB");
      write_file(d.work + "-SUB/-", "inner dash\n");
    }
    std::string target = d.upload + "/NEW." + c.packer.extension;
    auto r = repack(c.packer, d, target);
    ASSERT_EQ(0, r.status) << r.out;
    make_dirs(d.tmp / "out");
    Lines argv = c.unpack;
    argv.push_back(target);
    ASSERT_EQ(0, run(argv, d.tmp / "out").status);
    for (const std::string& name : names) {
      EXPECT_EQ("the bytes of " + name + "\n", read_file(d.tmp / ("out/" + name))) << name;
    }
    EXPECT_FALSE(testing_support::file_exists(d.tmp / "out/OUTSIDE.TXT"));
    EXPECT_FALSE(testing_support::file_exists(d.tmp / "out/outside.txt"));
    if (c.packer.adapter != "arc") {
      EXPECT_EQ("inner dash\n", read_file(d.tmp / "out/-SUB/-"));
    }
  }
}

// A packer that exits 0 but leaves out a file's bytes is caught by the
// comparison of sizes and CRCs, not only of names.
TEST(Pack, APackerThatStoresOtherBytesFails) {
  Dirs d;
  make_dirs(d.tmp / "fake");
  write_file(d.tmp / "fake/zip",
             "#!/bin/sh\n"
             "# Stores A.TXT with other bytes of the same length.\n"
             "mkdir -p \"$FAKE_COPY\" && cp -r . \"$FAKE_COPY\" && printf 'B\\n' > \"$FAKE_COPY/A.TXT\"\n"
             "new=$4\ncd \"$FAKE_COPY\" && exec /usr/bin/zip \"$1\" \"$2\" \"$3\" \"$new\" ./\n");
  testing_support::set_mode(d.tmp / "fake/zip", 0755);
  write_file(d.work + "A.TXT", "A\n");
  write_file(d.upload + "/UP.ZIP", "the old upload\n");
  auto r = run_adapter("pkzip", {"-exm", "-r", "-p", d.upload + "/UP.ZIP", d.work + "*.*"},
                       {"TAVROD_TOOL_PATH=" + (d.tmp / "fake") + ":/usr/bin:/bin", "FAKE_COPY=" + (d.tmp / "copy")});
  EXPECT_EQ(1, r.status) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("pkzip: the new archive would not hold every file of ")) << r.out;
  EXPECT_EQ("the old upload\n", read_file(d.upload + "/UP.ZIP"));
  EXPECT_EQ(Lines{"A.TXT f"}, tree(d.work));
}

}  // namespace
