// An unpack that the machine cannot take (the work directory gone or full,
// a file size limit of the caller's) is no verdict on the archive: exit 75,
// and nothing left behind.
#include <gtest/gtest.h>

#include "adapters/adapter_run.h"
#include "adapters/archive_fixtures.h"
#include "tests/support/test_support.h"

namespace {

using adapter_run::Dirs;
using adapter_run::tree;
using testing_support::run;
using testing_support::write_file;
using Lines = std::vector<std::string>;

std::string zip_of(size_t bytes) {
  std::string data(bytes, '\0');
  for (size_t i = 0; i < data.size(); ++i) {
    data[i] = static_cast<char>((i * 7919) >> 3);
  }
  return fixtures::zip_archive({{"DATA.BIN", data}});
}

TEST(NoRoom, WorkDirectoryThatIsGone) {
  Dirs d;
  write_file(d.upload + "/A.ZIP", zip_of(100));
  auto r = adapter_run::run_adapter("pkunzip", {"-d", "-o", d.upload + "/A.ZIP", d.tmp / "gone/"});
  EXPECT_EQ(75, r.status) << r.out;
}

// The caller's limit stays in force, and a file that meets it is the
// machine's limit, not the archive's fault; the unpack limit below it still
// refuses the archive.
TEST(NoRoom, FileSizeLimitOfTheCaller) {
  Dirs d;
  write_file(d.upload + "/A.ZIP", zip_of(100000));
  const Lines args = {"-d", "-o", d.upload + "/A.ZIP", d.work};
  Lines argv = {"prlimit", "--fsize=65536", "--", adapter_run::adapter("pkunzip")};
  argv.insert(argv.end(), args.begin(), args.end());
  auto r = run(argv);
  EXPECT_EQ(75, r.status) << r.out;
  EXPECT_EQ(Lines{}, tree(d.work));

  r = run(argv, "", {"TAVROD_UNPACK_LIMIT=50000"});
  EXPECT_EQ(1, r.status) << r.out;
  EXPECT_EQ(Lines{}, tree(d.work));

  argv[1] = "--fsize=1000000";
  r = run(argv);
  EXPECT_EQ(0, r.status) << r.out;
  EXPECT_EQ(Lines{"DATA.BIN f"}, tree(d.work));
}

// A file system of eight inodes, mounted inside a temporary directory for
// the time of the test.
struct FewInodes {
  FewInodes() {
    testing_support::make_dirs(mnt);
    mounted = run({"mount", "-t", "tmpfs", "-o", "size=10m,nr_inodes=8", "tmpfs", mnt}).status == 0;
  }
  ~FewInodes() {
    if (mounted) {
      run({"umount", mnt});
    }
  }
  Dirs d;
  std::string mnt = d.tmp / "mnt";
  bool mounted = false;
};

struct InodeCase {
  std::string adapter;
  Lines form;          // ARCHIVE for the upload, WORK for the work directory
  std::string upload;  // its name
  std::string packer;  // packs the files *.TXT into "$0"; empty: the fixture's ZOO
};

// Out of inodes is out of room, as out of bytes is: for libarchive, which
// sees the error, and for the tools, whose error we do not see.
TEST(NoRoom, WorkDirectoryWithoutAFreeInode) {
  const std::vector<InodeCase> cases = {
      {"pkunzip", {"-d", "-o", "ARCHIVE", "WORK"}, "A.ZIP", "zip -q \"$0\" *.TXT"},
      {"arj", {"x", "-y", "ARCHIVE", "WORK"}, "A.ARJ", "arj a -y \"$0\" *.TXT"},
      {"pkunpak", {"-r", "ARCHIVE", "WORK"}, "A.ARC", "arc aw \"$0\" *.TXT"},
      {"zoo", {"xO", "ARCHIVE"}, "A.ZOO", ""},
  };
  for (const InodeCase& c : cases) {
    SCOPED_TRACE(c.adapter);
    FewInodes fs;
    if (!fs.mounted) {
      GTEST_SKIP() << "cannot mount a tmpfs here";
    }
    std::string src = fs.d.tmp / "src";
    std::string upload = fs.d.upload + "/" + c.upload;
    testing_support::make_dirs(src);
    std::vector<fixtures::Entry> entries;
    for (int i = 1; i <= 20; ++i) {
      std::string name = "F" + std::to_string(i) + ".TXT";
      entries.push_back({name, "file " + std::to_string(i) + "\n"});
      write_file(src + "/" + name, entries.back().data);
    }
    if (c.packer.empty()) {
      write_file(upload, fixtures::zoo_archive(entries));
    } else {
      ASSERT_EQ(0, run({"sh", "-c", c.packer, upload}, src).status);
      ASSERT_TRUE(testing_support::file_exists(upload));
    }
    Lines args;
    for (const std::string& word : c.form) {
      args.push_back(word == "ARCHIVE" ? upload : word == "WORK" ? fs.mnt + "/" : word);
    }
    auto r = adapter_run::run_adapter(c.adapter, args, {}, fs.mnt);
    EXPECT_EQ(75, r.status) << r.out;
    EXPECT_EQ(Lines{}, tree(fs.mnt));
  }
}

}  // namespace
