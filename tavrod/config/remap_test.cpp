/*
 * Tests the drive-letter exchange and the check that an area's directory exists or can be made.
 * The first tests fill the pairs in g_config directly, without reading REMAP lines. The directory
 * tests point drive C at a temporary directory through TAVROD_DRIVES and put the old environment
 * back afterwards.
 */
#include "tavrod/config/remap.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "tavrod/config/config.h"
#include "tavrod/config/read_config.h"
#include "tavrod/dos/host_path.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::TempDir;

// The length of `from` sets the number of pairs, so `to` must be at least as long. The fresh
// Config drops pairs left by an earlier test.
void set_pairs(const char* from, const char* to) {
  g_config = Config();
  for (int i = 0; from[i] != '\0'; ++i) {
    g_config.RemapFrom[i] = from[i];
    g_config.RemapTo[i] = to[i];
    g_config.RemapCount = i + 1;
  }
}

// Takes a copy because remap_drive changes its argument and cannot bind to a literal.
std::string remapped(std::string path, bool reverse) { return remap_drive(path, reverse); }

TEST(RemapDrive, ChainOfPairsMapsOnce) {
  // D becomes e and E becomes f. In reverse, E matches the first to-letter and gives d, and F
  // gives e.
  set_pairs("DE", "EF");
  const struct {
    const char* path;
    bool reverse;
    const char* want;
  } cases[] = {
      {"D:\\X", false, "e:\\X"},  // not on to f:, the first pair wins
      {"E:\\X", false, "f:\\X"}, {"E:\\X", true, "d:\\X"},
      {"F:\\X", true, "e:\\X"},  {"d:\\X", false, "d:\\X"},  // already remapped
      {"e:\\X", true, "e:\\X"},  {"C:\\X", false, "C:\\X"},
      {"D:", false, "e:"},       {"DATA\\X", false, "DATA\\X"},  // a relative name, not a drive
      {"", false, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.want, remapped(c.path, c.reverse)) << c.path << " " << c.reverse;
  }
  std::string path = "D:\\UP\\A.ZIP";
  // The same object must come back, not a copy.
  EXPECT_EQ(&path, &remap_drive(path, false));
  EXPECT_EQ("e:\\UP\\A.ZIP", path);
}

TEST(RemapDrive, NoPairsChangeNothing) {
  set_pairs("", "");
  EXPECT_EQ("D:\\X", remapped("D:\\X", false));
  EXPECT_EQ("D:\\X", remapped("D:\\X", true));
}

struct AreaDirTest : ::testing::Test {
  void SetUp() override {
    const char* old = std::getenv("TAVROD_DRIVES");
    // Unset and empty are different states, and TearDown has to restore the right one. The value
    // is copied before setenv, which may invalidate the pointer from getenv.
    had_drives = old != nullptr;
    old_drives = old ? old : "";
    setenv("TAVROD_DRIVES", ("C=" + t.path).c_str(), 1);
    dos::reset_host_mapping();
    testing_support::make_dirs(t / "AREA");
    testing_support::write_file(t / "PLAIN", "x");
  }
  void TearDown() override {
    if (had_drives) {
      setenv("TAVROD_DRIVES", old_drives.c_str(), 1);
    } else {
      unsetenv("TAVROD_DRIVES");
    }
    dos::reset_host_mapping();
  }
  TempDir t;
  bool had_drives = false;
  std::string old_drives;
};

// The rows run in order on one directory: NEW must be refused without `create` before a later row
// makes it. The list file itself need not exist, only its directory.
TEST_F(AreaDirTest, ExistsOrIsMade) {
  const struct {
    std::string list;
    bool create;
    int want;
    const char* made;  // a directory that must exist afterwards, or null
  } cases[] = {
      {"C:\\AREA\\FILES.BBS", false, 0, nullptr},
      {"c:\\area\\files.bbs", false, 0, nullptr},
      {t / "AREA/FILES.BBS", false, 0, nullptr},
      {"C:\\FILES.BBS", false, 0, nullptr},
      {"FILES.BBS", false, 0, nullptr},    // the current directory
      {"\\FILES.BBS", false, 0, nullptr},  // the host root
      {"C:\\NEW\\FILES.BBS", false, 1, nullptr},
      {"C:\\NEW\\FILES.BBS", true, 0, "NEW"},
      {t / "NEW2/FILES.BBS", true, 0, "NEW2"},
      {"C:\\NEW3\\", true, 0, "NEW3"},
      {"C:\\DEEP\\ER\\FILES.BBS", true, 1, nullptr},  // parents are not made
      {"C:\\PLAIN\\FILES.BBS", true, 1, nullptr},     // a file is in the way
      {"Q:\\AREA\\FILES.BBS", false, 1, nullptr},     // a drive with no host directory
      {"Q:\\AREA\\FILES.BBS", true, 1, nullptr},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.want, check_area_dir(c.list, c.create)) << c.list << " " << c.create;
    if (c.made != nullptr) {
      EXPECT_TRUE(testing_support::file_exists(t / c.made)) << c.list;
    }
  }
  // The refused row must not leave the upper directory behind half made.
  EXPECT_FALSE(testing_support::file_exists(t / "DEEP"));
}

}  // namespace
