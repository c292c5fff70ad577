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

}  // namespace
