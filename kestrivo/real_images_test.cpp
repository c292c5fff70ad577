// Images made by Debian's ImageMagick and gifsicle, tested and edited by the
// built program, and checked again with those tools and giftext.
#include <gtest/gtest.h>

#include "kestrivo/testing/gif_builder.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::built_program;
using testing_support::count;
using testing_support::read_file;
using testing_support::RunResult;
using testing_support::TempDir;
using testing_support::write_file;

// Runs a tool in `t` that must succeed, and returns what it printed.
std::string tool(const TempDir& t, const std::vector<std::string>& argv) {
  // A failing tool is recorded with EXPECT, so the test goes on and the output is still returned.
  RunResult r = testing_support::run(argv, t.path);
  EXPECT_EQ(0, r.status) << argv[0] << ": " << r.out;
  return r.out;
}

// Runs in the temporary directory, so file arguments are relative to it. The exit status is
// returned unchecked, for the caller to judge.
int kestrivo(const TempDir& t, const std::vector<std::string>& args) {
  std::vector<std::string> argv = {built_program("kestrivo")};
  argv.insert(argv.end(), args.begin(), args.end());
  return testing_support::run(argv, t.path).status;
}

// Header, screen descriptor and global colour table of a GIF.
size_t header_end(const std::string& gif) {
  uint8_t packed = static_cast<uint8_t>(gif[10]);
  // 6 signature bytes and 7 of screen descriptor make 13. The table has 3 bytes for each of
  // 2^(n+1) colours, n being the low three bits: n = 4 gives 3 << 5 = 96 bytes for 32 colours.
  return 13 + ((packed & 0x80) ? size_t{3} << ((packed & 7) + 1) : 0);
}

TEST(RealImages, TestsReportWhatTheToolsMade) {
  TempDir t;
  tool(t, {"convert", "-size", "40x30", "gradient:red-blue", "a.gif"});
  tool(t, {"convert", "-size", "8x6", "xc:red", "xc:blue", "xc:green", "-loop", "0", "anim.gif"});
  tool(t, {"convert", "-size", "40x30", "gradient:red-blue", "-type", "Palette", "palette.pcx"});
  tool(t, {"convert", "-size", "40x30", "gradient:red-blue", "rgb.pcx"});
  tool(t, {"convert", "-size", "40x30", "gradient:red-blue", "a.jpg"});
  // gifsicle confirms the 32 colours independently before the program is held to the same number
  // below.
  EXPECT_NE(std::string::npos, tool(t, {"gifsicle", "-I", "a.gif"}).find("global color table [32]"));
  struct Case {
    std::vector<std::string> args;
    std::string result;
  } cases[] = {
      {{"GIF", "a.gif", "R"}, "40\r\n30\r\n32\r\n"},
      {{"GIF", "anim.gif", "R"}, "8\r\n6\r\n2\r\n"},
      {{"PCX", "palette.pcx", "R"}, "40\r\n30\r\n256\r\n"},
      {{"PCX", "rgb.pcx", "R"}, "40\r\n30\r\n0\r\n"},
      {{"JPG", "a.jpg", "R"}, "0\r\n0\r\n0\r\n"},
  };
  // Every case writes to the same R, which write_result empties first, so no line of an earlier
  // result remains.
  for (const Case& c : cases) {
    EXPECT_EQ(0, kestrivo(t, c.args)) << c.args[1];
    EXPECT_EQ(c.result, read_file(t / "R")) << c.args[1];
  }
}

TEST(RealImages, AddedCommentIsTheOnlyOneToolsSee) {
  TempDir t;
  tool(t, {"convert", "-size", "40x30", "gradient:red-blue", "plain.gif"});
  tool(t, {"convert", "-size", "40x30", "gradient:red-blue", "-set", "comment", "uploader was here", "a.gif"});
  write_file(t / "c.txt", "Uploaded to Tavrod BBS");
  ASSERT_EQ(0, kestrivo(t, {"ADDGIFCMT", "a.gif", "c.txt"}));
  EXPECT_EQ(1u, count(tool(t, {"giftext", "a.gif"}), "GIF89 comment"));
  EXPECT_EQ("Uploaded to Tavrod BBS", tool(t, {"identify", "-format", "%c", "a.gif"}));
  // AE counts the pixels that differ, so 0 means the picture is unchanged.
  EXPECT_EQ("0", tool(t, {"compare", "-metric", "AE", "a.gif", "plain.gif", "null:"}));
  std::string plain = read_file(t / "plain.gif");
  size_t head = header_end(plain);
  // plain.gif was never edited and serves as the reference: the result must be that file with one
  // comment block put in straight after the header and colour table, and with the uploader's
  // comment gone.
  EXPECT_EQ(plain.substr(0, head) + kestrivo_testing::comment("Uploaded to Tavrod BBS") + plain.substr(head),
            read_file(t / "a.gif"));
}

TEST(RealImages, Gif87aBecomes89aWithALongComment) {
  TempDir t;
  tool(t, {"convert", "-size", "40x30", "gradient:red-blue", "a89.gif"});
  tool(t, {"gifsicle", "--no-extensions", "a89.gif", "-o", "a.gif"});
  std::string before = read_file(t / "a.gif");
  // Guards the premise: if gifsicle had written 89a, the change of version would go untested.
  ASSERT_EQ("GIF87a", before.substr(0, 6));
  // Longer than one 32768-byte piece, so the sub-blocks restart inside it.
  std::string text;
  // The running size makes each line different, so a piece lost, repeated or out of order would
  // show in the comparison. The loop stops at the first line that reaches 40000 bytes.
  while (text.size() < 40000) {
    text += "A long sysop comment, line " + std::to_string(text.size()) + ".\n";
  }
  write_file(t / "c.txt", text);
  ASSERT_EQ(0, kestrivo(t, {"addgifcmt", "a.gif", "c.txt"}));
  // The same header apart from the version, the comment, then the same blocks.
  std::string after = read_file(t / "a.gif");
  size_t head = header_end(before);
  // The old blocks are compared from the end of the new file, which avoids working out how long
  // the comment is once split into sub-blocks.
  size_t blocks = before.size() - head;
  EXPECT_EQ("GIF89a" + before.substr(6, head - 6), after.substr(0, head));
  EXPECT_EQ(before.substr(head), after.substr(after.size() - blocks));
  EXPECT_EQ(text, tool(t, {"identify", "-format", "%c", "a.gif"}));
  EXPECT_EQ("0", tool(t, {"compare", "-metric", "AE", "a.gif", "a89.gif", "null:"}));
}

TEST(RealImages, RemovalFromAnAnimationLeavesItsFrames) {
  TempDir t;
  std::vector<std::string> frames = {"-size", "8x6", "xc:red", "xc:blue", "xc:green", "-loop", "0"};
  std::vector<std::string> plain = {"convert"};
  plain.insert(plain.end(), frames.begin(), frames.end());
  // Copied before the output name is added, so both commands share their arguments and the two
  // files should differ only in the comments.
  std::vector<std::string> commented = plain;
  plain.push_back("plain.gif");
  commented.insert(commented.end(), {"-set", "comment", "one per frame", "a.gif"});
  tool(t, plain);
  tool(t, commented);
  // Makes sure there is one comment per frame to remove, not just one at the start of the file.
  ASSERT_EQ(3u, count(tool(t, {"giftext", "a.gif"}), "GIF89 comment"));
  ASSERT_EQ(0, kestrivo(t, {"DELGIFCMT", "a.gif", "-"}));
  std::string text = tool(t, {"giftext", "a.gif"});
  EXPECT_EQ(0u, count(text, "GIF89 comment"));
  // Two frames carry their own colour table, so removal also has to step over local tables
  // correctly.
  EXPECT_EQ(2u, count(text, "Image Has Color Map"));
  EXPECT_EQ(3u, count(tool(t, {"identify", "a.gif"}), "GIF 8x6"));
  // Stricter than the counts above: everything but the comments, the loop extension included, must
  // be kept byte for byte.
  EXPECT_EQ(read_file(t / "plain.gif"), read_file(t / "a.gif"));
}

}  // namespace
