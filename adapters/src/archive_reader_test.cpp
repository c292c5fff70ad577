// ZIP archive comments up to their 65535 bytes: libarchive alone finds the
// end record only in the last 16 KiB, and took the last "PK\5\6" there
// even inside the comment.
#include "adapters/src/archive_reader.h"

#include <gtest/gtest.h>

#include "adapters/archive_fixtures.h"
#include "adapters/src/packed_contents.h"
#include "tests/support/test_support.h"

namespace {

std::string commented(std::string zip, const std::string& comment) {
  zip[zip.size() - 2] = static_cast<char>(comment.size() & 0xff);
  zip[zip.size() - 1] = static_cast<char>(comment.size() >> 8);
  return zip + comment;
}

TEST(ArchiveReader, ZipWhateverItsComment) {
  const std::string zip = fixtures::zip_archive({{"A.TXT", "a\n"}, {"B.TXT", std::string(5000, 'b')}});
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"none", zip},
      {"16 KiB", commented(zip, std::string(16384, '#'))},
      {"65535 bytes", commented(zip, std::string(65535, '#'))},
      {"one with an end record's signature inside",
       commented(zip, std::string(30000, '#') + "PK\x05\x06" + std::string(30000, '#'))},
  };
  testing_support::TempDir tmp;
  for (const auto& [what, bytes] : cases) {
    SCOPED_TRACE(what);
    testing_support::write_file(tmp / "A.ZIP", bytes);
    std::vector<adapter::PackedEntry> entries;
    ASSERT_TRUE(adapter::zip_contents(tmp / "A.ZIP", &entries));
    ASSERT_EQ(2u, entries.size());
    EXPECT_EQ("B.TXT", entries[1].name);
    EXPECT_EQ(5000u, entries[1].size);
  }
}

}  // namespace
