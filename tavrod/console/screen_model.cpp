/*
 * Keeps an in-memory text screen, g_screen, that the functions here share. The con_ functions
 * apply the window, the cursor and the current attribute, and change cells through the screen_
 * functions, which take absolute positions and mark the rows they touch as dirty. Only con_window
 * and con_gotoxy reject bad positions; they keep the window on the screen and the cursor inside
 * the window, and con_putch relies on that.
 */
#include "tavrod/console/screen_model.h"

#include <algorithm>

namespace {

ScreenModel blank_screen(int rows) {
  ScreenModel screen;
  screen.rows = rows;
  // The struct's default window ends at row 25, so the bottom has to follow `rows`.
  screen.win_bottom = rows;
  screen.cells.assign(static_cast<size_t>(rows * k_screen_width), Cell());
  screen.dirty.assign(static_cast<size_t>(rows), 1);
  screen.any_dirty = true;
  return screen;
}

}  // namespace

// Usable before the status screen is drawn: a blank 25-row screen.
ScreenModel g_screen = blank_screen(25);

namespace {

// Cells lie row after row: column 1 of row 2 is index 80, and column 80 of row 25 is index 1999.
// Nothing is range-checked, so callers must pass positions on the screen.
Cell* cell_at(int col, int row) {
  return &g_screen.cells[static_cast<size_t>((row - 1) * k_screen_width + (col - 1))];
}

void mark_dirty(int row) {
  g_screen.dirty[static_cast<size_t>(row - 1)] = 1;
  g_screen.any_dirty = true;
}

bool on_screen(int col, int row) {
  return col >= 1 && col <= k_screen_width && row >= 1 && row <= g_screen.rows;
}

// The cursor steps to the next row of the window, which scrolls at its
// bottom row.
void next_row() {
  if (g_screen.cur_row < g_screen.win_bottom) {
    ++g_screen.cur_row;
  } else {
    screen_scroll_up(g_screen.win_left, g_screen.win_top, g_screen.win_right, g_screen.win_bottom,
                     g_screen.attr);
  }
}

}  // namespace

void screen_reset(int rows) { g_screen = blank_screen(rows); }

Cell screen_cell(int col, int row) { return *cell_at(col, row); }

void screen_put(int col, int row, unsigned char ch, int attr) {
  Cell* cell = cell_at(col, row);
  cell->ch = ch;
  cell->attr = static_cast<unsigned char>(attr);
  mark_dirty(row);
}

void screen_put_run(int col, int row, const char* text, size_t n, int attr) {
  // A run past column 80 would spill into the next row, which is not marked dirty.
  Cell* cell = cell_at(col, row);
  for (size_t i = 0; i < n; ++i) {
    cell[i].ch = static_cast<unsigned char>(text[i]);
    cell[i].attr = static_cast<unsigned char>(attr);
  }
  mark_dirty(row);
}

void screen_fill(int left, int top, int right, int bottom, int attr) {
  Cell blank;
  blank.attr = static_cast<unsigned char>(attr);
  for (int row = top; row <= bottom; ++row) {
    // The + 1 is applied to the pointer, as the end of a range may lie one past the last cell,
    // which cell_at could not index.
    std::fill(cell_at(left, row), cell_at(right, row) + 1, blank);
    mark_dirty(row);
  }
}

void screen_scroll_up(int left, int top, int right, int bottom, int attr) {
  // Going from the top down, each row is copied before it is overwritten; a one-row rectangle is
  // just blanked.
  for (int row = top; row < bottom; ++row) {
    std::copy(cell_at(left, row + 1), cell_at(right, row + 1) + 1, cell_at(left, row));
    mark_dirty(row);
  }
  screen_fill(left, bottom, right, bottom, attr);
}

void screen_mark_all_dirty() {
  std::fill(g_screen.dirty.begin(), g_screen.dirty.end(), 1);
  g_screen.any_dirty = true;
}

std::string screen_row_text(int row) {
  std::string text;
  for (int col = 1; col <= k_screen_width; ++col) {
    text.push_back(static_cast<char>(cell_at(col, row)->ch));
  }
  return text;
}

void con_window(int left, int top, int right, int bottom) {
  if (!on_screen(left, top) || !on_screen(right, bottom) || left > right || top > bottom) {
    return;
  }
  g_screen.win_left = left;
  g_screen.win_top = top;
  g_screen.win_right = right;
  g_screen.win_bottom = bottom;
  g_screen.cur_col = left;
  g_screen.cur_row = top;
}

void con_textcolor(int color) { g_screen.attr = (g_screen.attr & 0xF0) | (color & 0x0F); }

void con_textbackground(int color) {
  // 0x8F keeps the text colour and bit 7: on attribute 0x07, colour 9 becomes 1 and gives 0x17.
  g_screen.attr = (g_screen.attr & 0x8F) | ((color & 0x07) << 4);
}

void con_textattr(int attr) { g_screen.attr = attr & 0xFF; }

void con_gotoxy(int x, int y) {
  int col = g_screen.win_left + x - 1;
  int row = g_screen.win_top + y - 1;
  if (x < 1 || y < 1 || col > g_screen.win_right || row > g_screen.win_bottom) {
    return;
  }
  g_screen.cur_col = col;
  g_screen.cur_row = row;
}

int con_wherex() { return g_screen.cur_col - g_screen.win_left + 1; }

int con_wherey() { return g_screen.cur_row - g_screen.win_top + 1; }

void con_clrscr() {
  screen_fill(g_screen.win_left, g_screen.win_top, g_screen.win_right, g_screen.win_bottom,
              g_screen.attr);
  g_screen.cur_col = g_screen.win_left;
  g_screen.cur_row = g_screen.win_top;
}

void con_putch(unsigned char c) {
  switch (c) {
    case 7:
      ++g_screen.bells;
      return;
    case 8:
      if (g_screen.cur_col > g_screen.win_left) {
        --g_screen.cur_col;
      }
      return;
    case '\r':
      g_screen.cur_col = g_screen.win_left;
      return;
    case '\n':
      next_row();
      return;
    default:
      break;
  }
  screen_put(g_screen.cur_col, g_screen.cur_row, c, g_screen.attr);
  // Wrapping happens at once, not at the next character, so a character put in the window's bottom
  // right cell scrolls the window.
  if (g_screen.cur_col < g_screen.win_right) {
    ++g_screen.cur_col;
  } else {
    g_screen.cur_col = g_screen.win_left;
    next_row();
  }
}

void con_cputs(const std::string& text) {
  for (char c : text) {
    con_putch(static_cast<unsigned char>(c));
  }
}
