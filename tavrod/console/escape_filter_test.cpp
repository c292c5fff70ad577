#include "tavrod/console/escape_filter.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string filtered(const std::string& text) {
  EscapeFilter f;
  std::string out;
  for (char c : text) {
    if (escape_filter_pass(&f, static_cast<unsigned char>(c))) {
      out.push_back(c);
    }
  }
  return out;
}

TEST(EscapeFilter, DropsSequencesKeepsText) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"plain text\r\n", "plain text\r\n"},
      {"\x1b[0;1;37;44mA\x1b[K", "A"},
      {"\x1b[?25l\x1b[?1049hB", "B"},         // private parameters
      {"\0337\0338\033cC", "C"},              // two-byte escapes
      {"\x1b(0\x1b)BD", "D"},                 // intermediate, then the final byte
      {"\x1b]0;window title\aE", "E"},        // a string ended by BEL
      {"\x1b]8;;http://x\x1b\\F", "F"},       // ... and by ESC "\"
      {"\x1bPq#0;2;0;0;0\x1b\\G", "G"},       // a device control string
      {"\x1b\x1b[1mH", "H"},                  // a lone ESC before another
      {"x\x1b\r\ny", "x\r\ny"},               // a lone ESC before a line end
      {"\x1b[12\nz", "\nz"},                  // a broken sequence keeps the line end
      {"\x1b[1\x18w", "w"},                   // CAN cancels a sequence
      {"\x1b]never closed\nnext", "\nnext"},  // a string cannot eat the lines after it
      {"caf\x82 \xb3", "caf\x82 \xb3"},       // CP437 text passes
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.out, filtered(c.in)) << c.in;
  }
}

}  // namespace
