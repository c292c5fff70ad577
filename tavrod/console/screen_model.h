// The text screen as the program sees it: 80 columns by H rows of cells,
// each a CP437 character and an attribute (high nibble background, low
// nibble text colour), with the conio-like state and operations the status
// screen uses. Everything is drawn here first; the renderer shows it.
#pragma once

#include <string>
#include <vector>

const int k_screen_width = 80;

struct Cell {
  unsigned char ch = ' ';
  unsigned char attr = 0x07;
};

inline bool operator==(const Cell& a, const Cell& b) { return a.ch == b.ch && a.attr == b.attr; }
inline bool operator!=(const Cell& a, const Cell& b) { return !(a == b); }

/// The one screen of the process. Coordinates are counted from 1, as conio
/// counts them; the text window and the cursor are screen coordinates.
/// `dirty` marks the rows changed since the renderer last drew them;
/// `bells` counts bells not yet sounded.
struct ScreenModel {
  int rows = 25;
  std::vector<Cell> cells;
  int win_left = 1;
  int win_top = 1;
  int win_right = k_screen_width;
  int win_bottom = 25;
  int attr = 0x07;
  int cur_col = 1;
  int cur_row = 1;
  std::vector<unsigned char> dirty;
  bool any_dirty = false;
  int bells = 0;
};

extern ScreenModel g_screen;

/// A blank screen of `rows` rows: attribute 7, whole-screen window, cursor
/// at the top left, every row to be drawn.
void screen_reset(int rows);

/// The cell at a screen position (no range check beyond the screen's).
Cell screen_cell(int col, int row);
void screen_put(int col, int row, unsigned char ch, int attr);
/// Puts `n` characters from `col` on (all within the row) in `attr`.
void screen_put_run(int col, int row, const char* text, size_t n, int attr);
/// Fills the rectangle with blanks in `attr`.
void screen_fill(int left, int top, int right, int bottom, int attr);
/// Scrolls the rectangle up one row; the new bottom row is blank in `attr`.
void screen_scroll_up(int left, int top, int right, int bottom, int attr);
void screen_mark_all_dirty();
/// The characters of one row, CP437.
std::string screen_row_text(int row);

// The conio operations. Window-relative where conio is (gotoxy, wherex,
// wherey); an out-of-range window or position is ignored, as conio does.
void con_window(int left, int top, int right, int bottom);
void con_textcolor(int color);
/// Only 0 to 7 are backgrounds: a higher value shows as its low three bits.
void con_textbackground(int color);
void con_textattr(int attr);
void con_gotoxy(int x, int y);
int con_wherex();
int con_wherey();
/// Blanks the window in the current attribute and homes the cursor.
void con_clrscr();
/// One character by the teletype rules: printable characters advance and
/// wrap, the window scrolls at its bottom, "\r" returns, "\n" goes down and
/// keeps the column, 7 rings, 8 steps left (not past the window's edge).
void con_putch(unsigned char c);
void con_cputs(const std::string& text);
