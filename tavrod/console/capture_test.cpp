/*
 * Runs captures against the screen model alone, with no terminal, and compares the resulting rows
 * with expected text. The fixture draws a fresh status screen before each test, and begin() opens
 * the capture with the line end that moves output from row 17 to row 18. Most tests then write
 * bytes, end the capture and read rows back as UTF-8; the last two cover saving and restoring the
 * whole screen.
 */
#include "tavrod/console/capture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tavrod/console/console_output.h"
#include "tavrod/console/cp437.h"
#include "tavrod/console/driver/screen_check.h"
#include "tavrod/console/screen_model.h"
#include "tavrod/console/status_screen.h"

namespace {

using screen_check::model_attrs;
using screen_check::model_text;

// The status screen on the model, and one capture in the Executable History
// box as the launcher opens it: the area is rows 17 to H - 2, columns 2 to 79.
class Capture : public testing::Test {
 protected:
  void SetUp() override { draw(25); }
  void draw(int rows) {
    console_open_model(rows, nullptr);
    draw_status_screen();
    rows_ = rows;
  }
  void begin() {
    // The box counts from 0 and includes its frame: at 25 rows, 15 to 23 leaves 16 to 22 inside,
    // which are screen rows 17 to 23.
    capture_begin(0, 15, 79, rows_ - 2, 0x2F);
    capture_fresh_line();
  }
  static void write(const std::string& text) { capture_write(text.data(), text.size()); }
  // The inside of the box on one screen row (from 1), as UTF-8.
  static std::string inside(int row) { return cp437_to_utf8(screen_row_text(row).substr(1, 78)); }
  // Counts bytes, so `text` must be ASCII and at most 78 long.
  static std::string padded(const std::string& text) {
    return text + std::string(78 - text.size(), ' ');
  }
  int rows_ = 25;
};

TEST_F(Capture, TwoLinesLandOnTwoRowsAtColumnTwo) {
  begin();
  write("one\r\ntwo\r\n");
  capture_end();
  EXPECT_EQ(padded(""), inside(17));
  EXPECT_EQ(padded("one"), inside(18));
  EXPECT_EQ(padded("two"), inside(19));
  EXPECT_EQ(0x2F, screen_cell(2, 18).attr);
}

TEST_F(Capture, LongLineWrapsToColumnTwo) {
  begin();
  // The 78th character fills the row and moves the cursor on at once, so "bc" starts row 19.
  write(std::string(78, 'a') + "bc");
  capture_end();
  EXPECT_EQ(std::string(78, 'a'), inside(18));
  EXPECT_EQ(padded("bc"), inside(19));
}

TEST_F(Capture, LineFeedOnLastRowScrollsOnlyTheArea) {
  std::vector<std::string> before_text = model_text();
  std::vector<std::string> before_attrs = model_attrs();
  begin();
  for (int i = 1; i <= 8; ++i) {
    write("\r\nline " + std::to_string(i));
  }
  capture_end();
  // Eight lines after the first line end: the area of seven rows scrolled twice.
  for (int row = 17; row <= 23; ++row) {
    EXPECT_EQ(padded("line " + std::to_string(row - 15)), inside(row)) << row;
  }
  std::vector<std::string> after_text = model_text();
  std::vector<std::string> after_attrs = model_attrs();
  for (int row = 1; row <= 25; ++row) {
    if (row >= 17 && row <= 23) {
      // Columns 1 and 80 are the box's frame, which scrolling must leave in place.
      EXPECT_EQ(screen_check::cells_text(before_text[row - 1], 1, 1),
                screen_check::cells_text(after_text[row - 1], 1, 1));
      EXPECT_EQ(screen_check::cells_text(before_text[row - 1], 80, 80),
                screen_check::cells_text(after_text[row - 1], 80, 80));
      continue;
    }
    EXPECT_EQ(before_text[row - 1], after_text[row - 1]) << row;
  }
  EXPECT_EQ(before_attrs, after_attrs);
}

TEST_F(Capture, LineFeedKeepsTheColumn) {
  begin();
  write("abc\ndef");
  capture_end();
  EXPECT_EQ(padded("abc"), inside(18));
  EXPECT_EQ(padded("   def"), inside(19));
}

TEST_F(Capture, TabsStopEveryEightColumnsFromTheArea) {
  struct Case {
    std::string text;
    std::string shown;
  };
  const Case cases[] = {
      {"abc\tX", "abc     X"},               // at area column 3: five blanks
      {"abcdefgh\tX", "abcdefgh        X"},  // on a stop: eight
      {"\tX", "        X"},
  };
  for (const Case& c : cases) {
    // Each case needs a fresh screen, since a kept cursor would put its output on a lower row.
    draw(25);
    begin();
    write(c.text);
    capture_end();
    EXPECT_EQ(padded(c.shown), inside(18)) << c.text;
  }
}

TEST_F(Capture, BackspaceBlanksBellDrawsNothing) {
  begin();
  write("\bab\bc\a\a");
  capture_end();
  EXPECT_EQ(padded("ac"), inside(18));  // at the left edge: nothing; then "b" is blanked
  // Two characters remain, so the capture's cursor is at zero-based column 3, which the console
  // counts as 4.
  EXPECT_EQ(4, g_screen.cur_col);
  EXPECT_EQ(0, g_screen.bells);
}

TEST_F(Capture, SecondProgramStartsOnTheNextRow) {
  begin();
  write("first\r\n...done");
  capture_end();
  screen_printf(3, "CmdLine: second");  // moves the console's cursor elsewhere
  begin();
  write("second");
  capture_end();
  EXPECT_EQ(padded("first"), inside(18));
  EXPECT_EQ(padded("...done"), inside(19));
  // The line end before a program starts a fresh row at the left edge.
  EXPECT_EQ(padded("second"), inside(20));
}

TEST_F(Capture, EscapeSequencesAreDropped) {
  begin();
  // The literal is broken after \x1b because the c that follows would be read as another hex
  // digit. The later writes cut two sequences in the middle, to check that the filter keeps its
  // state between calls.
  write(
      "\x1b[1;31mred\x1b[0m \x1b]0;title\x07ok \x1b"
      "c\x1b(Bx \x1b");
  write("[2Ksplit\x1b[");
  write("K!");
  capture_end();
  EXPECT_EQ(padded("red ok x split!"), inside(18));
}

TEST_F(Capture, FullRowOnTheLastRowScrollsOnce) {
  begin();
  // From row 18, five line ends reach row 23 and the sixth scrolls.
  for (int i = 0; i < 6; ++i) {
    write("\r\n");
  }
  write(std::string(78, 'z'));  // fills row 23 and wraps: the area scrolls
  write("end");
  capture_end();
  EXPECT_EQ(std::string(78, 'z'), inside(22));
  EXPECT_EQ(padded("end"), inside(23));
}

TEST_F(Capture, OtherControlCodesAreDrawnAsTheirGlyphs) {
  begin();
  write(std::string("a\x01\x10\x1f\x7f\xdb", 6));
  capture_end();
  // Padded by hand, as padded() would count the several UTF-8 bytes of each glyph; 6 cells leave
  // 72 blanks.
  EXPECT_EQ("a☺►▼⌂█" + std::string(72, ' '), inside(18));
}

TEST_F(Capture, FollowsACursorPlacedInsideTheArea) {
  begin();
  write("abc");
  con_window(1, 1, 80, 25);
  con_gotoxy(40, 20);  // as a program that placed the console's cursor there
  write("X");
  con_gotoxy(10, 5);  // outside the area: not followed
  write("Y");
  capture_end();
  EXPECT_EQ(padded("abc"), inside(18));
  // X lands in column 40 of row 20. The move outside the area is ignored, so Y follows in column
  // 41.
  EXPECT_EQ("XY", cp437_to_utf8(screen_row_text(20).substr(39, 2)));
}

TEST_F(Capture, OutputOutsideACaptureIsNotDrawn) {
  std::vector<std::string> before = model_text();
  write("not captured");
  capture_putc('x');
  EXPECT_EQ(before, model_text());
}

TEST_F(Capture, AreaGrowsWithTheScreen) {
  draw(50);
  begin();
  for (int i = 1; i <= 40; ++i) {
    write("\r\nline " + std::to_string(i));
  }
  capture_end();
  EXPECT_EQ(padded("line 9"), inside(17));
  EXPECT_EQ(padded("line 40"), inside(48));
  // Index 48 is row 49, the first row below the area.
  EXPECT_EQ(screen_check::golden("status_50.txt")[48], model_text()[48]);
}

TEST_F(Capture, SavedScreenComesBackExactly) {
  screen_printf(1, "\r\nFOO.ZIP");
  screen_printf(3, "CmdLine: uc e foo");
  std::vector<std::string> text = model_text();
  std::vector<std::string> attrs = model_attrs();
  SavedScreen* saved = save_screen();
  ASSERT_NE(nullptr, saved);
  // Changes both text and colours, so that both must come back from the copy.
  con_window(1, 1, 80, 25);
  con_textattr(0x0F);
  con_clrscr();
  con_cputs("Swapping Enabled\r\n");
  restore_screen(saved);
  EXPECT_EQ(text, model_text());
  EXPECT_EQ(attrs, model_attrs());
}

TEST_F(Capture, RestoringNothingLeavesTheScreen) {
  con_window(1, 1, 80, 25);
  con_clrscr();
  con_cputs("left by the program");
  std::vector<std::string> text = model_text();
  restore_screen(nullptr);
  EXPECT_EQ(text, model_text());
}

}  // namespace
