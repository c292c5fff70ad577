// The tools' listings as they print them, read back into entries.
#include "adapters/src/tool_listings.h"

#include <gtest/gtest.h>

namespace {

using adapter::ListedEntry;

// The second entry has a host of two words and a name with a ") " of its own, so neither a fixed
// column nor the last parenthesis would do.
TEST(ToolListings, ArjNamesAndSizesWhateverTheHost) {
  const std::string out =
      "Processing archive: in.arj\n"
      "Sequence/Pathname/Comment/Chapters\n"
      "Rev/Host OS    Original Compressed Ratio DateTime modified Attributes/GUA BPMGS\n"
      "------------ ---------- ---------- ----- ----------------- -------------- -----\n"
      "001) SUB/IN.TXT\n"
      " 11 UNIX              3          3 1.000 26-12-22 11:30:15 -rw-r--r-- ---  +0\n"
      "002) 2) not a comment\n"
      "  6 APPLE GS     123456       1000 0.008 95-08-05 09:07:00 A             0\n"
      "------------ ---------- ---------- -----\n"
      "     2 files     123459       1003 0.008\n";
  std::vector<ListedEntry> e = adapter::parse_arj_listing(out);
  // The total at the end also has a ratio, but no "NNN) " line leads to it, so it adds no entry.
  ASSERT_EQ(2u, e.size());
  EXPECT_EQ("SUB/IN.TXT", e[0].name);
  EXPECT_EQ(3u, e[0].size);
  EXPECT_EQ("2) not a comment", e[1].name);
  EXPECT_EQ(123456u, e[1].size);
}

// The blank in "A B.TXT" stays while the padding before the tab goes; the size is the first word
// behind the tab.
TEST(ToolListings, NomarchNamesKeepTheirInnerBlanks) {
  std::vector<ListedEntry> e = adapter::parse_nomarch_listing("A B.TXT      \t     3000   2025-01-01 00:00\n");
  ASSERT_EQ(1u, e.size());
  EXPECT_EQ("A B.TXT", e[0].name);
  EXPECT_EQ(3000u, e[0].size);
}

// The first object gives its size before its name, which must still land in one entry.
TEST(ToolListings, LsarJsonStringsAreUnescaped) {
  const std::string out =
      "{\n"
      "  \"lsarFormatVersion\": 2,\n"
      "  \"lsarContents\": [\n"
      "    {\n"
      "      \"XADFileSize\": 7,\n"
      "      \"XADFileName\": \"..\\\\x \\\"q\\\" \\u00e4\",\n"
      "    },\n"
      "    {\n"
      "      \"XADFileName\": \"DIR\",\n"
      "      \"XADIsDirectory\": 1,\n"
      "    },\n"
      "    {\n"
      "      \"XADFileName\": \"L\",\n"
      "      \"XADLinkDestination\": \"\\/etc\",\n"
      "    }\n"
      "  ]\n"
      "}\n";
  std::vector<ListedEntry> e = adapter::parse_lsar_listing(out);
  // Four braces open objects, but the outermost has no name and is dropped.
  ASSERT_EQ(3u, e.size());
  EXPECT_EQ("..\\x \"q\" \xc3\xa4", e[0].name);
  EXPECT_EQ(7u, e[0].size);
  EXPECT_TRUE(e[1].dir);
  EXPECT_EQ("/etc", e[2].symlink);
}

}  // namespace
