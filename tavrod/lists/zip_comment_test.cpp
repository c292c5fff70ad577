#include "tavrod/lists/zip_comment.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tavrod/dos/file_ops.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::RunResult;
using testing_support::TempDir;
using testing_support::read_file;
using testing_support::run;
using testing_support::write_file;

int comment_field(const std::string& zip) {
  size_t end = zip.rfind("PK\x05\x06");
  return static_cast<unsigned char>(zip[end + 20]) | static_cast<unsigned char>(zip[end + 21]) << 8;
}

std::string comment_of(const std::string& zip) {
  size_t end = zip.rfind("PK\x05\x06");
  return zip.substr(end + 22);
}

/// An archive made by Debian's zip, its date set back to 2001.
std::string make_zip(const TempDir& t, const std::string& name) {
  write_file(t / "a.txt", "hello, archive\n");
  EXPECT_EQ(0, run({"zip", "-q", "-X", name, "a.txt"}, t.path).status);
  EXPECT_EQ(0, run({"touch", "-d", "2001-02-03 04:05:06", name}, t.path).status);
  return t / name;
}

/// Puts a comment in by hand, as another archiver would have.
void add_raw_comment(const std::string& path, const std::string& comment) {
  std::string zip = read_file(path);
  zip[zip.size() - 2] = static_cast<char>(comment.size() & 0xFF);
  zip[zip.size() - 1] = static_cast<char>(comment.size() >> 8);
  write_file(path, zip + comment);
}

long mtime(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_mtime) : -1;
}

void expect_tests_ok(const std::string& zip) {
  RunResult r = run({"unzip", "-tq", zip});
  EXPECT_EQ(0, r.status) << r.out;
}

TEST(ZipComment, StripKeepsEveryOtherByteAndTheDate) {
  TempDir t;
  std::string zip = make_zip(t, "a.zip");
  std::string plain = read_file(zip);
  add_raw_comment(zip, "twenty bytes comment");
  run({"touch", "-d", "2001-02-03 04:05:06", zip});
  long stamp = mtime(zip);
  EXPECT_NE(std::string::npos, run({"unzip", "-z", zip}).out.find("twenty bytes comment"));

  EXPECT_EQ(0, edit_zip_comment(zip, ""));
  EXPECT_EQ(plain, read_file(zip));
  EXPECT_EQ(0, comment_field(read_file(zip)));
  EXPECT_EQ(stamp, mtime(zip));
  expect_tests_ok(zip);
}

TEST(ZipComment, AddAndReplace) {
  TempDir t;
  std::string zip = make_zip(t, "a.zip");
  size_t plain = read_file(zip).size();
  write_file(t / "COMMENT.TXT", "0123456789\r\nabcdefghijkl\r\n");
  EXPECT_EQ(0, edit_zip_comment(zip, t / "COMMENT.TXT"));
  std::string edited = read_file(zip);
  EXPECT_EQ(plain + 26, edited.size());
  EXPECT_EQ(26, comment_field(edited));
  EXPECT_EQ("0123456789\r\nabcdefghijkl\r\n", comment_of(edited));
  EXPECT_NE(std::string::npos, run({"unzip", "-z", zip}).out.find("abcdefghijkl"));
  expect_tests_ok(zip);

  // A shorter comment leaves nothing of the longer one; bare line feeds
  // are written as CR LF and counted as written.
  write_file(t / "SHORT.TXT", "x\ny");
  EXPECT_EQ(0, edit_zip_comment(zip, t / "SHORT.TXT"));
  edited = read_file(zip);
  EXPECT_EQ("x\r\ny", comment_of(edited));
  EXPECT_EQ(4, comment_field(edited));
  EXPECT_EQ(plain + 4, edited.size());
  expect_tests_ok(zip);

  // Ctrl-Z ends the comment file's text.
  write_file(t / "SAUCE.TXT", "text\r\n\x1aSAUCE00");
  EXPECT_EQ(0, edit_zip_comment(zip, t / "SAUCE.TXT"));
  EXPECT_EQ("text\r\n", comment_of(read_file(zip)));
  expect_tests_ok(zip);
}

TEST(ZipComment, SelfExtractingArchives) {
  struct Stub {
    const char* what;
    std::string header;
    size_t size;
  };
  const Stub stubs[] = {
      {"344-byte image", std::string("MZ\x58\x01\x01\x00", 6), 344},
      {"last-page count 0: whole pages", std::string("MZ\x00\x00\x02\x00", 6), 1024},
  };
  for (const Stub& s : stubs) {
    TempDir t;
    std::string zip = make_zip(t, "a.zip");
    std::string stub = s.header + std::string(s.size - s.header.size(), '\0');
    write_file(t / "SFX.EXE", stub + read_file(zip));
    // zip -A turns the offsets into file offsets, as a real SFX has them.
    ASSERT_EQ(0, run({"zip", "-qA", "SFX.EXE"}, t.path).status) << s.what;
    write_file(t / "C.TXT", "sfx comment\r\n");
    EXPECT_EQ(0, edit_zip_comment(t / "SFX.EXE", t / "C.TXT")) << s.what;
    EXPECT_EQ("sfx comment\r\n", comment_of(read_file(t / "SFX.EXE"))) << s.what;
    EXPECT_EQ(stub, read_file(t / "SFX.EXE").substr(0, s.size)) << s.what;
    expect_tests_ok(t / "SFX.EXE");
    EXPECT_EQ(0, edit_zip_comment(t / "SFX.EXE", "")) << s.what;
    expect_tests_ok(t / "SFX.EXE");
  }
  // Offsets left relative to the ZIP data are accepted as well.
  TempDir t;
  std::string zip = make_zip(t, "a.zip");
  write_file(t / "RAW.EXE", std::string("MZ\x58\x01\x01\x00", 6) + std::string(338, '\0') +
                                read_file(zip));
  write_file(t / "C.TXT", "raw\r\n");
  EXPECT_EQ(0, edit_zip_comment(t / "RAW.EXE", t / "C.TXT"));
  EXPECT_EQ("raw\r\n", comment_of(read_file(t / "RAW.EXE")));
}

TEST(ZipComment, ArchivesOfOtherMakes) {
  TempDir t;
  write_file(t / "C.TXT", "new\r\n");
  // An archive that holds no files: only the end record.
  std::string empty = std::string("PK\x05\x06", 4) + std::string(18, '\0');
  write_file(t / "EMPTY.ZIP", empty);
  EXPECT_EQ(0, edit_zip_comment(t / "EMPTY.ZIP", t / "C.TXT"));
  EXPECT_EQ(empty.substr(0, 20) + std::string("\x05\x00new\r\n", 7), read_file(t / "EMPTY.ZIP"));

  // Zip64 records (zip reading standard input writes them): the end record
  // is found behind them and checked against them.
  ASSERT_EQ(0, run({"bash", "-c", "echo x | zip -q z64.zip -"}, t.path).status);
  std::string before = read_file(t / "z64.zip");
  ASSERT_NE(std::string::npos, before.find("PK\x06\x06"));
  EXPECT_EQ(0, edit_zip_comment(t / "z64.zip", t / "C.TXT"));
  EXPECT_EQ(before.substr(0, before.size() - 2) + std::string("\x05\x00new\r\n", 7),
            read_file(t / "z64.zip"));
  expect_tests_ok(t / "z64.zip");
}

// Edited in place, an archive that other names share (a backup made with
// hard links) is given a copy of its own first: the other names keep the
// old bytes and date, and the upload keeps its date and mode.
TEST(ZipComment, AnArchiveWithOtherNamesGetsACopyOfItsOwn) {
  TempDir t;
  write_file(t / "C.TXT", "new\n");
  std::string zip = make_zip(t, "a.zip");
  chmod(zip.c_str(), 0640);
  ASSERT_EQ(0, link(zip.c_str(), (t / "backup.zip").c_str()));
  std::string old = read_file(zip);
  long stamp = mtime(zip);
  EXPECT_EQ(0, edit_zip_comment(zip, t / "C.TXT"));
  EXPECT_EQ("new\r\n", comment_of(read_file(zip)));
  EXPECT_EQ(stamp, mtime(zip));
  struct stat st;
  ASSERT_EQ(0, stat(zip.c_str(), &st));
  EXPECT_EQ(1u, st.st_nlink);
  EXPECT_EQ(0640u, st.st_mode & 07777);
  EXPECT_EQ(old, read_file(t / "backup.zip"));
  EXPECT_EQ(stamp, mtime(t / "backup.zip"));
  expect_tests_ok(zip);
  EXPECT_EQ(0, run({"sh", "-c", "ls -A | tr '\\n' ' ' | grep -qx 'C.TXT a.txt a.zip backup.zip '"},
                   t.path)
                   .status);
}

TEST(ZipComment, RefusesWhatItCannotVerify) {
  TempDir t;
  write_file(t / "C.TXT", "new\r\n");
  write_file(t / "BIG.TXT", std::string(70000, 'c'));
  std::string zip = make_zip(t, "a.zip");
  std::string fake_end = std::string("PK\x05\x06", 4) + std::string(18, '\0');
  write_file(t / "fake.bin", fake_end);
  ASSERT_EQ(0, run({"zip", "-q0", "-X", "lying.zip", "fake.bin"}, t.path).status);
  // Its local header now claims no data: the walk lands on the fake end
  // record inside the stored file.
  std::string lying = read_file(t / "lying.zip");
  lying.replace(18, 4, std::string(4, '\0'));
  write_file(t / "lying.zip", lying);

  ASSERT_EQ(0, run({"bash", "-c", "echo x | zip -q - - | cat > dd.zip"}, t.path).status);
  std::string plain = read_file(zip);
  write_file(t / "TRUNC.ZIP", plain.substr(0, plain.size() - 30));
  write_file(t / "TEXT.ZIP", "This is no archive at all.\r\n");

  struct Case {
    const char* what;
    std::string zip;
    std::string comment;
    int result;
  };
  const Case cases[] = {
      {"missing archive", t / "NONE.ZIP", t / "C.TXT", 1},
      {"missing comment file", zip, t / "NONE.TXT", 2},
      {"comment over 65,535 bytes", zip, t / "BIG.TXT", 6},
      {"truncated archive", t / "TRUNC.ZIP", t / "C.TXT", 4},
      {"a text file", t / "TEXT.ZIP", t / "C.TXT", 5},
      {"sizes in data descriptors", t / "dd.zip", t / "C.TXT", 5},
      {"an end record that is not its directory's", t / "lying.zip", "", 5},
  };
  for (const Case& c : cases) {
    std::string old = read_file(c.zip);
    long stamp = mtime(c.zip);
    EXPECT_EQ(c.result, edit_zip_comment(c.zip, c.comment)) << c.what;
    EXPECT_EQ(old, read_file(c.zip)) << c.what;
    EXPECT_EQ(stamp, mtime(c.zip)) << c.what;
  }
  expect_tests_ok(zip);
  expect_tests_ok(t / "dd.zip");
}

}  // namespace
