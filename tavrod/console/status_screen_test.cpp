/*
 * Checks the status display cell by cell on the screen model, without a terminal. Each test draws
 * a fresh screen, sends texts or counters through the public functions, then compares characters
 * and attributes with literals or with stored golden screens. The lines meant for an output that
 * is not a terminal are collected in a temporary file and checked apart. The model and the run's
 * counters are globals, so every test has to call draw before anything else.
 */
#include "tavrod/console/status_screen.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tavrod/config/archive_type.h"
#include "tavrod/console/console_output.h"
#include "tavrod/console/cp437.h"
#include "tavrod/console/driver/screen_check.h"
#include "tavrod/console/run_stats.h"
#include "tavrod/console/screen_model.h"

namespace {

using screen_check::golden;
using screen_check::model_attrs;
using screen_check::model_text;

// The status screen on the model alone; the plain lines go to a file.
class StatusScreen : public testing::Test {
 protected:
  // The model must be opened before draw_status_screen, whose first call would otherwise choose
  // the output itself. Resetting g_run_stats keeps counts of an earlier test out of this one. An
  // earlier plain_ is not closed here, so a test that draws twice closes it first.
  void draw(int rows) {
    plain_ = tmpfile();
    console_open_model(rows, plain_);
    g_run_stats = RunStats();
    draw_status_screen();
  }
  void TearDown() override {
    if (plain_ != nullptr) {
      fclose(plain_);
    }
  }
  std::string plain_lines() {
    fflush(plain_);
    std::string text;
    rewind(plain_);
    // An int, so that EOF stays distinct from a byte of value 0xFF.
    int c;
    while ((c = fgetc(plain_)) != EOF) {
      text.push_back(static_cast<char>(c));
    }
    return text;
  }
  // Characters of one row between two columns, as UTF-8.
  static std::string text_at(int row, int first_col, int last_col) {
    // The cut is made on the CP437 bytes, one per column, before the conversion: in UTF-8 a frame
    // character takes several bytes and columns would no longer match offsets. Columns 43 to 51
    // give offset 42 and length 9.
    return cp437_to_utf8(screen_row_text(row).substr(
        static_cast<size_t>(first_col - 1), static_cast<size_t>(last_col - first_col + 1)));
  }
  static void expect_attr(int row, int first_col, int last_col, int attr) {
    for (int col = first_col; col <= last_col; ++col) {
      EXPECT_EQ(attr, screen_cell(col, row).attr) << "row " << row << " col " << col;
    }
  }
  FILE* plain_ = nullptr;
};

TEST_F(StatusScreen, DrawsTheGoldenScreenOf25And50Rows) {
  for (int rows : {25, 50}) {
    draw(rows);
    std::string name = "status_" + std::to_string(rows);
    EXPECT_EQ(golden(name + ".txt"), model_text()) << rows;
    EXPECT_EQ(golden(name + ".attr"), model_attrs()) << rows;
    EXPECT_EQ(rows, screen_rows());
    EXPECT_EQ(1, g_screen.win_top);
    EXPECT_EQ(rows, g_screen.win_bottom);
    // Closed here because the next round opens a new file; the null pointer tells TearDown that
    // nothing is left to close after the last round.
    fclose(plain_);
    plain_ = nullptr;
  }
}

TEST_F(StatusScreen, ShowsEveryCounterAfterItsLabel) {
  draw(25);
  struct Place {
    int kind;
    int row;
    int col;
  };
  // The positions are written out again instead of being shared with the drawing code, so a
  // counter moved there by mistake fails here.
  const Place places[] = {
      {k_kind_arc, 4, 47}, {k_kind_arc_plus, 4, 57}, {k_kind_arj, 4, 66}, {k_kind_cod, 4, 75},
      {k_kind_dwc, 5, 47}, {k_kind_gif, 5, 57},      {k_kind_ha, 5, 66},  {k_kind_hap, 5, 75},
      {k_kind_hpk, 6, 47}, {k_kind_hyp, 6, 57},      {k_kind_jpg, 6, 66}, {k_kind_lha, 6, 75},
      {k_kind_pak, 7, 47}, {k_kind_pcx, 7, 57},      {k_kind_rar, 7, 66}, {k_kind_sqz, 7, 75},
      {k_kind_uc2, 8, 47}, {k_kind_zip, 8, 57},      {k_kind_zoo, 8, 66}, {k_kind_unknown, 8, 75},
  };
  for (int kind = 0; kind < k_kind_count; ++kind) {
    // Gives each kind a different value, so that two swapped counters show up.
    g_run_stats.kind_counts[kind] = kind * 7 + 1;
  }
  // Four digits fill the whole width of a kind's counter.
  g_run_stats.kind_counts[k_kind_zip] = 1234;
  g_run_stats.files_processed = 12345;
  g_run_stats.missing_files = 2;
  g_run_stats.viruses_found = 3;
  g_run_stats.bad_archives = 40;
  show_statistics();
  for (const Place& p : places) {
    char want[8];
    snprintf(want, sizeof want, "%4d", g_run_stats.kind_counts[p.kind]);
    EXPECT_EQ(want, text_at(p.row, p.col, p.col + 3)) << "kind " << p.kind;
    // 0x3B is background 3 (cyan) in the high bits and text 11 (light cyan) in the low four.
    expect_attr(p.row, p.col, p.col + 3, 0x3B);
  }
  EXPECT_EQ("ARC:   8 ", text_at(4, 43, 51));
  // The format's width of 4 is only a minimum: the five digits take columns 73 to 77 and leave the
  // frame at column 80 alone.
  EXPECT_EQ("Files: 12345  │", text_at(11, 66, 80));
  EXPECT_EQ("Missing: 2      │", text_at(12, 64, 80));
  EXPECT_EQ("Viruses: 3      │", text_at(13, 64, 80));
  EXPECT_EQ("BadArcs: 40     │", text_at(14, 64, 80));
  expect_attr(11, 73, 77, 0x3B);
  expect_attr(12, 73, 75, 0x3B);
  // The title bar is repainted as drawn, the frame is untouched.
  EXPECT_EQ(golden("status_25.txt")[0], model_text()[0]);
  EXPECT_EQ(golden("status_25.attr")[0], model_attrs()[0]);
  EXPECT_EQ("│", text_at(4, 80, 80));
}

TEST_F(StatusScreen, ActivityAreaRunsOnWrapsAndScrolls) {
  draw(25);
  screen_printf(1, "\r\n%-12s %6s    ", "FOO.ZIP", "[ZIP] ");
  // Has no line break, so it must go on where the previous text ended, at column 25 of row 4.
  screen_printf(1, " [OK]");
  EXPECT_EQ("│", text_at(3, 1, 1));
  EXPECT_EQ(std::string(38, ' '), text_at(3, 2, 39));  // the first "\r\n" leaves row 3
  EXPECT_EQ("FOO.ZIP      [ZIP]      [OK]          ", text_at(4, 2, 39));
  expect_attr(4, 2, 39, 0x1F);
  // A text longer than 38 characters goes on at column 2 of the next row.
  screen_printf(1, "\r\n%s", std::string(40, 'L').c_str());
  EXPECT_EQ(std::string(38, 'L'), text_at(5, 2, 39));
  EXPECT_EQ("LL" + std::string(36, ' '), text_at(6, 2, 39));
  // Lines 5 to 8 fill the area; the eighth line scrolls it by one.
  for (int i = 5; i <= 8; ++i) {
    screen_printf(1, "\r\nline %d", i);
  }
  EXPECT_EQ("line 8", text_at(9, 2, 7));
  EXPECT_EQ("FOO.ZIP", text_at(3, 2, 8));
  EXPECT_EQ(golden("status_25.txt")[1], model_text()[1]);
  EXPECT_EQ(golden("status_25.txt")[9], model_text()[9]);
  EXPECT_EQ("│", text_at(9, 1, 1));
  EXPECT_EQ("│", text_at(9, 40, 40));
  // screen_printf must give back the whole-screen window after writing through the area's small
  // one.
  EXPECT_EQ(1, g_screen.win_left);
  EXPECT_EQ(25, g_screen.win_bottom);
}

TEST_F(StatusScreen, HistoryAreaKeepsItsOwnPosition) {
  draw(25);
  screen_printf(2, "\r\n%-12s %s", "FOO.ZIP", "A fine archive");
  // A write to the other area in between must not move the place where the next history text
  // begins.
  screen_printf(1, "\r\nBAR.ARJ");
  screen_printf(2, "\r\n%-12s %s", "BAR.ARJ", "Another");
  EXPECT_EQ("FOO.ZIP      A fine archive", text_at(13, 2, 28));
  EXPECT_EQ("BAR.ARJ      Another", text_at(14, 2, 21));
  expect_attr(14, 2, 60, 0x4F);
  screen_printf(2, "\r\nthird");
  // The area has only rows 12 to 14, so the third line scrolls the second from row 14 to row 13.
  EXPECT_EQ("BAR.ARJ", text_at(13, 2, 8));
  EXPECT_EQ("third", text_at(14, 2, 6));
  EXPECT_EQ(golden("status_25.txt")[14], model_text()[14]);
}

TEST_F(StatusScreen, StatusFieldIsPaddedOrCut) {
  draw(25);
  struct Case {
    std::string text;
    std::string shown;
  };
  const std::string s76(76, 'x');
  const Case cases[] = {
      {s76, s76},
      {s76 + "y", std::string(75, 'x') + "►"},
      {"CmdLine: unzip", "CmdLine: unzip" + std::string(62, ' ')},
  };
  for (const Case& c : cases) {
    screen_printf(3, "%s", c.text.c_str());
    EXPECT_EQ(c.shown, text_at(24, 3, 78)) << c.text;
  }
  expect_attr(24, 3, 78, 0x2F);
  EXPECT_EQ("╘╡", text_at(24, 1, 2));
  EXPECT_EQ("╞╛", text_at(24, 79, 80));
  // Areas 4 and 0 do not exist, so the field must still show the last case's text.
  screen_printf(4, "nothing");
  screen_printf(0, "nothing");
  EXPECT_EQ("CmdLine: unzip" + std::string(62, ' '), text_at(24, 3, 78));
}

TEST_F(StatusScreen, StatusFieldOf50RowsIsRow49) {
  draw(50);
  screen_printf(3, "Sorting Directory..");
  EXPECT_EQ("Sorting Directory..", text_at(49, 3, 21));
  EXPECT_EQ(golden("status_50.txt")[49], model_text()[49]);
}

TEST_F(StatusScreen, PlainLinesTellWhatHappened) {
  draw(25);
  screen_printf(1, "\r\n%-12s %6s    ", "FOO.ZIP", "[ZIP] ");
  screen_printf(1, "U");
  screen_printf(3, "CmdLine: %s", "pkunzip -d -o /up/foo.zip /work/");
  screen_printf(1, " [OK]");
  screen_printf(2, "\r\n%-12s %s", "FOO.ZIP", "description lines are not printed");
  screen_printf(1, "\r\n%-12s [missing]", "CAF\x82.ZIP");
  // The field on the screen is cut to 76 characters, but the plain line must carry all 100.
  screen_printf(3, "%s", std::string(100, 'z').c_str());
  restore_console();
  restore_console();
  // Status lines are printed at once, while an activity line is held until the next one begins or
  // the console closes. This is why CmdLine stands before FOO.ZIP, and the z line before the last
  // upload. The second restore_console must add nothing.
  EXPECT_EQ(
      "CmdLine: pkunzip -d -o /up/foo.zip /work/\n"
      "FOO.ZIP      [ZIP]     U [OK]\n" +
          std::string(100, 'z') +
          "\n"
          "CAFé.ZIP     [missing]\n",
      plain_lines());
}

TEST_F(StatusScreen, RestoreLeavesWholeWindowAndCursorOnLastRow) {
  draw(50);
  screen_printf(1, "\r\nX");
  restore_console();
  EXPECT_EQ(1, g_screen.win_left);
  EXPECT_EQ(1, g_screen.win_top);
  EXPECT_EQ(80, g_screen.win_right);
  EXPECT_EQ(50, g_screen.win_bottom);
  EXPECT_EQ(1, g_screen.cur_col);
  EXPECT_EQ(50, g_screen.cur_row);
  EXPECT_EQ(0x0F, g_screen.attr);
}

}  // namespace
