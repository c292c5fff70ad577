/*
 * Checks the configuration reader by its exact printed output and exit status. The tests pass a
 * whole text to ConfigDir::read or a file's path to read_in_child, and may add a callback that
 * turns g_config into text printed after the header. One test calls read_config_file itself inside
 * such a callback, to see its return values without the exit. Expected line numbers include the
 * four base lines, so a change to k_base_lines also changes the numbers of errors that come after
 * them.
 */
#include "tavrod/config/read_config.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <random>
#include <vector>

#include "tavrod/config/config_test_runner.h"

namespace {

using config_test::ConfigDir;
using config_test::k_base_lines;
using config_test::k_header;

struct LineCase {
  const char* name;
  std::string text;
  std::string out;  // after the header
  int status;
};

template <size_t N>
void expect_output(const LineCase (&cases)[N]) {
  // One directory serves the whole table, since each case supplies its complete configuration
  // text.
  ConfigDir d;
  for (const LineCase& c : cases) {
    config_test::ConfigRun r = d.read(c.text);
    EXPECT_EQ(k_header + c.out, r.out) << c.name;
    EXPECT_EQ(c.status, r.status) << c.name;
  }
}

// The byte-order mark stands directly before UPLOADAREA. Left in place, it would keep that key
// from being found, and the upload path would be missing as well.
TEST(ReadConfig, PathsEndBeforeTrailingBlanksAndAByteOrderMarkIsSkipped) {
  ConfigDir d;
  // The bars make a leftover blank visible: a path read as "C:\TAVROD.LOG " would put a space
  // before the next bar.
  auto paths = [] {
    return g_config.LogFile + "|" + g_config.UnpackUtil[k_kind_zip] + "|" + g_config.ScanUtil +
           "|" + g_config.UploadArea + "|" + g_config.CommentFile + "|" + g_config.GifCommentFile;
  };
  config_test::ConfigRun r = d.read(
      "\xEF\xBB\xBFUPLOADAREA C:\\UP\\FILES.BBS \t\r\n"
      "MOVEAREA C:\\MOVE\\FILES.BBS\r\nPROCESSMODE MOVE\r\nWORKPATH C:\\WORK\r\n"
      "LOGFILE C:\\TAVROD.LOG \r\nZIP_UNPACK_UTIL /usr/bin/unzip\t\r\n"
      "SCAN_UTIL SCAN.EXE  \r\nCOMMENTFILE C:\\ZIP.TXT \r\nADD_GIF_COMMENT gif.txt \r\n",
      paths);
  EXPECT_EQ(0, r.status) << r.out;
  EXPECT_EQ(std::string(k_header) +
                "C:\\TAVROD.LOG|/usr/bin/unzip|SCAN.EXE|C:\\UP\\FILES.BBS|C:\\ZIP.TXT|gif.txt",
            r.out);
}

TEST(ReadConfig, LineRules) {
  const std::string q300(300, 'Q');
  const LineCase cases[] = {
      {"complete file", k_base_lines, "", 0},
      {"comments anywhere", std::string("%a\r\n;b\r\n'c\r\n") + k_base_lines + "% d\r\n", "", 0},
      {"short lines skipped", std::string("\r\n \r\nX\r\n") + k_base_lines, "", 0},
      {"two letters examined", std::string("AB\r\n") + k_base_lines, "[001] Error: AB\n", 2},
      {"key must stand in column one", std::string("  NOSCAN\r\n") + k_base_lines,
       "[001] Error:   NOSCAN\n", 2},
      {"line numbers count every read", std::string(";c\r\n\r\nFOO\r\n") + k_base_lines + "BAR\n",
       "[003] Error: FOO\n[008] Error: BAR\n", 2},
      {"a long line is one line", q300 + "\r\n" + k_base_lines, "[001] Error: " + q300 + "\n", 2},
      // DOS read 254 and then skipped the short rest: a path lost its end.
      {"a line of 255 keeps its last character", q300.substr(0, 255) + "\r\n" + k_base_lines,
       "[001] Error: " + q300.substr(0, 255) + "\n", 2},
      {"last line without line end keeps its last character", std::string(k_base_lines) + "ZZZZ",
       "[005] Error: ZZZZ\n", 2},
      {"Ctrl-Z ends the text", std::string(k_base_lines) + "\x1A" + "JUNK\r\n", "", 0},
      {"lone CR stays in the line", std::string("AB\rC\r\n") + k_base_lines, "[001] Error: AB\rC\n",
       2},
      {"a NUL byte ends the line", std::string("AB\0CDEF\r\nXYZ\0!\r\n", 16) + k_base_lines,
       "[002] Error: XYZ\n", 2},
  };
  expect_output(cases);
}

// These errors carry [xxx] because they belong to no line. Without PROCESSMODE the mode is still
// 0, so the missing MOVEAREA is reported too. A bad PROCESSMODE is marked as given before its
// value is examined, which is why only its own error and the MOVEAREA one appear.
TEST(ReadConfig, EndOfFileChecksInOrder) {
  const LineCase cases[] = {
      {"empty file", "",
       "[xxx] Error: Must have UpldArea defined\n"
       "[xxx] Error: Must have MoveArea defined when using ProcessMode 0\n"
       "[xxx] Error: Must define processing mode\n"
       "[xxx] Error: Must have WorkPath defined\n",
       2},
      {"no PROCESSMODE and no MOVEAREA", "UPLOADAREA C:\\UP\\FILES.BBS\nWORKPATH C:\\W\n",
       "[xxx] Error: Must have MoveArea defined when using ProcessMode 0\n"
       "[xxx] Error: Must define processing mode\n",
       2},
      {"Invisible needs no MOVEAREA",
       "UPLOADAREA C:\\UP\\FILES.BBS\nPROCESSMODE INVISIBLE\nWORKPATH C:\\W\n", "", 0},
      {"a bad PROCESSMODE still counts as given",
       "UPLOADAREA C:\\UP\\FILES.BBS\nPROCESSMODE 2\nWORKPATH C:\\W\n",
       "[002] Error: ProcessMode must be \"Invisible\" or \"Move\".\n"
       "[xxx] Error: Must have MoveArea defined when using ProcessMode 0\n",
       2},
      {"an empty value clears an earlier one",
       std::string(k_base_lines) + "UPLOADAREA\r\nWORKPATH   \r\n",
       "[xxx] Error: Must have UpldArea defined\n[xxx] Error: Must have WorkPath defined\n", 2},
  };
  expect_output(cases);
}

// A missing file, a directory, a locked file and a path on drive Q give the same result. Status 0
// shows that a failed open does not end the process with 2, as a bad line does.
TEST(ReadConfig, FileThatCannotBeOpenedPrintsNothing) {
  ConfigDir d;
  testing_support::make_dirs(d.dir / "ADIR");
  testing_support::write_file(d.dir / "LOCKED.CFG", k_base_lines);
  // The lock lasts as long as this descriptor is open, so it must not be closed before the loop is
  // done.
  int fd = open((d.dir / "LOCKED.CFG").c_str(), O_RDONLY);
  ASSERT_EQ(0, flock(fd, LOCK_EX));
  for (const std::string& path : {d.dir / "MISSING.CFG", d.dir / "ADIR", d.dir / "LOCKED.CFG",
                                  std::string("Q:\\TAVROD.CFG")}) {
    config_test::ConfigRun r = config_test::read_in_child(path, d.drives());
    EXPECT_EQ("<not opened>", r.out) << path;
    EXPECT_EQ(0, r.status) << path;
  }
  close(fd);
}

// The lower-case name must find TAVROD.CFG, as DOS would, although the host file system may
// distinguish case.
TEST(ReadConfig, DriveLetterPathOfTheFileItself) {
  ConfigDir d;
  testing_support::write_file(d.dir / "TAVROD.CFG", k_base_lines);
  config_test::ConfigRun r =
      config_test::read_in_child("c:\\tavrod.cfg", d.drives(), [] { return g_config.UploadArea; });
  EXPECT_EQ(std::string(k_header) + "C:\\UP\\FILES.BBS", r.out);
}

// Global because MakeDirFunction is a plain function pointer, which a lambda with captures cannot
// become.
std::vector<std::string> g_made;

// Any value but 0 means failure, so the reader reports the area and nothing is created on disk.
int refuse_and_note(const std::string& path) {
  g_made.push_back(path);
  return EACCES;
}

// The reader without its exit: the failure comes back as a value, and the
// area directories go through the given function.
TEST(ReadConfigFile, ReturnsTheFailureAndMakesAreasThroughTheCaller) {
  ConfigDir d;
  const std::string lines = std::string(k_base_lines) + "BADARCAREA C:\\BAD\\FILES.BBS\r\n";
  testing_support::write_file(d.dir / "TAVROD.CFG", lines);
  // The child's own reading makes no directory.
  testing_support::write_file(d.dir / "FIRST.CFG",
                              "UPLOADAREA C:\\UP\\FILES.BBS\r\nPROCESSMODE 1\r\nWORKPATH C:\\W\r\n");
  // The outer reading succeeds with Invisible mode, which needs no MOVEAREA. The inner one prints
  // a second header, hence two in the expected output.
  config_test::ConfigRun r = config_test::read_in_child(d.dir / "FIRST.CFG", d.drives(), [&] {
    // read_config_file does not clear earlier settings, so those of FIRST.CFG would otherwise
    // remain and could satisfy the checks at the end.
    g_config = Config();
    ConfigReadOptions options;
    options.make_area_dir = refuse_and_note;
    int result = read_config_file(d.dir / "TAVROD.CFG", options);
    int missing = read_config_file(d.dir / "MISSING.CFG", options);
    std::string made;
    for (const std::string& m : g_made) {
      made += m + ";";
    }
    return std::to_string(result) + " " + std::to_string(missing) + " " + made;
  });
  // The inner reading returned 2, yet the process ends with 0: only read_config turns that value
  // into an exit.
  EXPECT_EQ(0, r.status);
  EXPECT_EQ(std::string(k_header) + k_header +
                "[002] Error: MoveArea does not exist and cannot be created!\n"
                "[005] Error: BadArcArea does not exist and cannot be created!\n"
                "2 -1 C:\\MOVE;C:\\BAD;",
            r.out);
  EXPECT_FALSE(testing_support::file_exists(d.dir / "MOVE"));
}

// Junk is read to its end, each bad read reported once, in linear time.
TEST(ReadConfig, BadInputIsReadToTheEnd) {
  ConfigDir d;
  std::string many;
  for (int i = 0; i < 100000; ++i) {
    many += "JUNK LINE\r\n";
  }
  config_test::ConfigRun r = d.read(std::string(k_base_lines) + many);
  EXPECT_EQ(2, r.status);
  // The last report is number 100004, four base lines plus 100000 junk lines. Comparing everything
  // from there to the end also shows that nothing is printed after it.
  EXPECT_EQ("[100004] Error: JUNK LINE\n", r.out.substr(r.out.rfind("[1")));
  // One line for the header and one for each junk line.
  EXPECT_EQ(1 + 100000, std::count(r.out.begin(), r.out.end(), '\n'));

  // One line too long for any setting: one error, and the lines after it
  // keep their numbers.
  std::string megabyte(1 << 20, 'M');
  // The megabyte is 16 full reads of 65536 characters, and the newline comes alone in a 17th. The
  // reader counts them as one line, so the base lines are 2 to 5 and ZZZ is 6.
  r = d.read(megabyte + "\n" + k_base_lines + "ZZZ\r\n");
  EXPECT_EQ(2, r.status);
  EXPECT_EQ(std::string(k_header) + "[001] Error: " + std::string(40, 'M') +
                "... is longer than 65536 characters\n[006] Error: ZZZ\n",
            r.out);

  // A fixed seed gives the same bytes on every run, so a failure can be repeated.
  std::mt19937 random(7);
  std::string junk;
  for (int i = 0; i < 200000; ++i) {
    char c = static_cast<char>(random() & 0xFF);
    // Ctrl-Z would end the text after a few hundred bytes.
    junk.push_back(c == '\x1A' ? 'Z' : c);
  }
  r = d.read(junk);
  EXPECT_EQ(2, r.status);
  EXPECT_EQ(0, r.out.find(k_header));
  // NUL bytes in the junk cut their lines short and must not reach the output.
  EXPECT_EQ(std::string::npos, r.out.find('\0'));
}

}  // namespace
