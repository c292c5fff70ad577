/*
 * Checks that the per-kind tables line up with the ArchiveType values, by length for every display
 * tag and by spot checks of chosen entries, since two rows in the wrong order would still compile.
 */
#include "tavrod/config/archiver_table.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(ArchiverTable, TagsAreSixCharacters) {
  for (int kind = 0; kind < k_kind_count; ++kind) {
    EXPECT_EQ(6u, std::strlen(KindTags[kind])) << kind;
  }
  EXPECT_STREQ("[HA]  ", KindTags[k_kind_ha]);
  EXPECT_STREQ("[ARC+]", KindTags[k_kind_arc_plus]);
  EXPECT_STREQ("[RAR] ", KindTags[k_kind_rar]);
}

TEST(ArchiverTable, RepackTargets) {
  EXPECT_STREQ("PKZIP.EXE", ArchiverTable[k_kind_zip].pack_program);
  EXPECT_STREQ("-exm -r -p", ArchiverTable[k_kind_zip].pack_switches);
  EXPECT_STREQ("PKUNZIP.EXE", ArchiverTable[k_kind_zip].unpack_program);
  EXPECT_STREQ("-d -o", ArchiverTable[k_kind_zip].unpack_switches);
  // The trailing blank is part of the value, so trimming it in the table fails here.
  EXPECT_STREQ("a ", ArchiverTable[k_kind_hap].pack_switches);
  EXPECT_STREQ("ARC", KindExtensions[k_kind_arc_plus]);
  EXPECT_STREQ("LZH", KindExtensions[k_kind_lha]);
  EXPECT_STREQ("ZIP", KindExtensions[k_kind_zip]);
  // No image kind can be named as a repack target.
  for (int kind = 0; kind < k_kind_count; ++kind) {
    if (is_image_kind(kind)) {
      EXPECT_STREQ("???", RepackNames[kind]);
      EXPECT_STREQ(" ", ArchiverTable[kind].unpack_program);
    }
  }
}

}  // namespace
