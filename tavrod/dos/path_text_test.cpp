/*
 * Pins how DOS paths split, join and compare, with literal inputs. Each split row is joined again
 * as well, so a part that loses or gains a character fails.
 */
#include "tavrod/dos/path_text.h"

#include <gtest/gtest.h>

namespace {

struct SplitCase {
  const char* path;
  const char* drive;
  const char* dir;
  const char* name;
  const char* ext;
};

TEST(PathText, SplitAndJoin) {
  // The dot in UP.LOAD belongs to the directory, X.TAR.GZ splits at its last dot, and the name
  // ".." yields no extension.
  const SplitCase cases[] = {
      {"C:\\UPLOAD\\FILE.ZIP", "C:", "\\UPLOAD\\", "FILE", ".ZIP"},
      {"FILE.ZIP", "", "", "FILE", ".ZIP"},
      {"c:FILE", "c:", "", "FILE", ""},
      {"C:\\UP.LOAD\\README", "C:", "\\UP.LOAD\\", "README", ""},
      {"/srv/bbs/files.bbs", "", "/srv/bbs/", "files", ".bbs"},
      {"D:\\A\\B\\", "D:", "\\A\\B\\", "", ""},
      {"X.TAR.GZ", "", "", "X.TAR", ".GZ"},
      {"C:\\WORK\\..", "C:", "\\WORK\\", "..", ""},
      {"", "", "", "", ""},
  };
  for (const SplitCase& c : cases) {
    dos::PathParts p = dos::split_path(c.path);
    EXPECT_EQ(c.drive, p.drive) << c.path;
    EXPECT_EQ(c.dir, p.dir) << c.path;
    EXPECT_EQ(c.name, p.name) << c.path;
    EXPECT_EQ(c.ext, p.ext) << c.path;
    EXPECT_EQ(c.path, dos::join_path(p));
  }
}

TEST(PathText, CaseHelpers) {
  // The bytes of Ä lie outside a-z and must stay, while the b beside them changes.
  EXPECT_EQ("C:\\WORK\\ÄB1", dos::upper_case("c:\\work\\Äb1"));
  EXPECT_TRUE(dos::equal_no_case("File.Zip", "FILE.ZIP"));
  EXPECT_FALSE(dos::equal_no_case("FILE.ZIP", "FILE.ZI"));
  EXPECT_TRUE(dos::has_drive("d:\\x"));
  EXPECT_FALSE(dos::has_drive("1:\\x"));
  EXPECT_FALSE(dos::has_drive("/x"));
}

}  // namespace
