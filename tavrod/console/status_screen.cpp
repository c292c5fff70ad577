/*
 * Draws the fixed parts of the status display, a title bar, framed boxes and a bottom line, into
 * the screen model, and puts the console in order for shut-down. The row count from console_open
 * sizes both the model and the last box, so that call has to come first, and the result is shown
 * only by the final console_draw_now. The counters and running texts keep state between calls that
 * describes the old screen, so a fresh drawing resets it. The whole-screen window set at the end
 * matters to code that places text by screen column and row.
 */
#include "tavrod/console/status_screen.h"

#include <string>
#include <vector>

#include "tavrod/console/capture.h"
#include "tavrod/console/console_output.h"
#include "tavrod/console/cp437.h"
#include "tavrod/console/screen_model.h"
#include "tavrod/console/status_layout.h"
#include "tavrod/console/status_text.h"

namespace {

const char* const k_title_version = "v1.30";
// Exactly 42 characters: columns 39 to 80.
const char* const k_title_notice = "Unattended upload processor for BBS areas ";
const char* const k_bottom_line = "                            Press CTRL-BREAK to Quit";

struct Box {
  Region region;
  std::vector<const char*> lines;
};

std::vector<Box> status_boxes(int rows) {
  Box activity = {{1, 2, 40, 10, k_white, k_blue}, {"╒═════════╡ Current Activity ╞═════════╕"}};
  activity.lines.insert(activity.lines.end(), 7, "│                                      │");
  activity.lines.push_back("╘══════════════════════════════════════╛");
  Box statistics = {
      {41, 2, 80, 10, k_white, k_cyan},
      {"╒════════════╡ Statistics ╞════════════╕", "│                                      │",
       "│ ARC:     ARC+:     ARJ:     COD:     │", "│ DWC:     GIF:      HA:      HAP:     │",
       "│ HPK:     HYP:      JPG:     LHA:     │", "│ PAK:     PCX:      RAR:     SQZ:     │",
       "│ UC2:     ZIP:      ZOO:     ???:     │", "│                                      │",
       "╘════════════════════╤═════════════════╡"}};
  Box totals = {{62, 11, 80, 15, k_white, k_cyan},
                {"│   Files:        │", "│ Missing:        │", "│ Viruses:        │",
                 "│ BadArcs:        │", "╘═════════════════╛"}};
  Box history = {{1, 11, 61, 15, k_white, k_red},
                 {"╒═════════════════════╡ File History ╞══════════════════════╕"}};
  history.lines.insert(history.lines.end(), 3,
                       "│                                                           │");
  history.lines.push_back("╘═══════════════════════════════════════════════════════════╛");
  Box executables = {
      {1, 16, 80, rows - 1, k_white, k_green},
      {"╒══════════════════════════╡ Executable History ╞══════════════════════════════╕"}};
  // The lines must match the region's height. With 25 rows the box spans rows 16 to 24, 9 in all:
  // a top line, 25 - 18 = 7 empty ones and a bottom line. The count is unsigned, so rows must not
  // be below 18.
  executables.lines.insert(
      executables.lines.end(), static_cast<size_t>(rows - 18),
      "│                                                                              │");
  executables.lines.push_back(
      "╘╡                                                                            ╞╛");
  return {activity, statistics, totals, history, executables};
}

// Each line is as wide as its box, so the lines follow each other without
// line ends; the window reaches one row below the box, so that the wrap
// after the last line never scrolls the box.
void draw_box(const Box& box) {
  const Region& r = box.region;
  con_textcolor(r.text);
  con_textbackground(r.background);
  con_window(r.left, r.top, r.right, r.bottom);
  // Clears before the window grows by a row, so that only the box itself takes its background
  // colour.
  con_clrscr();
  con_window(r.left, r.top, r.right, r.bottom + 1);
  for (const char* line : box.lines) {
    con_cputs(cp437_from_utf8(line));
  }
}

void draw_bottom_line(int rows) {
  con_textcolor(k_black);
  con_textbackground(k_light_grey);
  con_window(1, rows, k_screen_width, rows);
  con_clrscr();
  con_cputs(k_bottom_line);
}

}  // namespace

void paint_title_bar() {
  con_window(1, 1, k_screen_width, g_screen.rows);
  con_textcolor(k_black);
  con_textbackground(k_light_grey);
  con_gotoxy(1, 1);
  std::string title = std::string(" Tavrod ") + k_title_version;
  // The 13 characters of name and version are padded to 38, which with the 42 of the notice fill
  // the 80 columns exactly.
  title.resize(38, ' ');
  con_cputs(title + k_title_notice);
}

void draw_status_screen() {
  int rows = console_open();
  screen_reset(rows);
  statistics_forget();
  reset_text_areas();
  capture_reset();
  con_clrscr();
  paint_title_bar();
  for (const Box& box : status_boxes(rows)) {
    draw_box(box);
  }
  // Comes after the boxes, because the last box is drawn through a window that reaches onto this
  // row.
  draw_bottom_line(rows);
  con_window(1, 1, k_screen_width, rows);
  console_draw_now();
}

int screen_rows() { return g_screen.rows; }

void restore_console() {
  con_window(1, 1, k_screen_width, g_screen.rows);
  con_gotoxy(1, g_screen.rows);
  con_textattr(attr_of(k_white, k_black));
  // Closing comes last, so that the model already holds the final window, cursor and colours.
  console_close();
}
