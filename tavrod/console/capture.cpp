/*
 * Draws a child program's output into a rectangle of the screen model, with a cursor, wrap and
 * scroll of its own. capture_begin sets the rectangle in g_capture and capture_end empties it, so
 * output between captures is dropped. Bytes given to capture_write go to the screen in whole runs,
 * or one by one through the escape filter and draw_char. The console's cursor is kept in step with
 * the capture's, so that a move made by the program is noticed. Saving and restoring the screen
 * uses none of g_capture.
 */
#include "tavrod/console/capture.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "tavrod/console/escape_filter.h"
#include "tavrod/console/screen_model.h"

struct SavedScreen {
  int rows = 0;
  Cell* cells = nullptr;
};

namespace {

// Zero-based screen coordinates. A cursor of (0, 0) was never placed.
struct CaptureArea {
  int col = 0;
  int row = 0;
  int left = 0;
  int top = 0;
  int right = -1;
  int bottom = -1;
  int attr = 0x2F;
  int saved_col = 0;
  int saved_row = 0;
  EscapeFilter filter;
};

CaptureArea g_capture;

bool has_area() { return g_capture.left <= g_capture.right && g_capture.top <= g_capture.bottom; }

void put(int col, int row, unsigned char c) { screen_put(col + 1, row + 1, c, g_capture.attr); }

void scroll_area() {
  screen_scroll_up(g_capture.left + 1, g_capture.top + 1, g_capture.right + 1, g_capture.bottom + 1,
                   g_capture.attr);
}

// A program that placed the console's cursor inside the area itself is
// followed there.
void follow_console_cursor() {
  int col = g_screen.cur_col - 1;
  int row = g_screen.cur_row - 1;
  if (col >= g_capture.left && col <= g_capture.right && row >= g_capture.top &&
      row <= g_capture.bottom) {
    g_capture.col = col;
    g_capture.row = row;
  }
}

void place_console_cursor() {
  g_screen.cur_col = g_capture.col + 1;
  g_screen.cur_row = g_capture.row + 1;
}

// The cursor moves on after `n` characters drawn from its column: right,
// or, past the last column, to the next row (scrolling on the last).
void advance(int n) {
  // `n` must not exceed the room left in the row, so one wrap is enough. With right at 78, three
  // characters from column 76 reach 79 and wrap at once.
  if (g_capture.col + n <= g_capture.right) {
    g_capture.col += n;
  } else if (g_capture.row < g_capture.bottom) {
    g_capture.col = g_capture.left;
    ++g_capture.row;
  } else {
    scroll_area();
    g_capture.col = g_capture.left;
  }
  place_console_cursor();
}

void put_printable(unsigned char c) {
  follow_console_cursor();
  put(g_capture.col, g_capture.row, c);
  advance(1);
}

// A run of characters without control codes, up to the end of the row:
// drawn at once, as put_printable would draw them one by one.
size_t put_run(const char* data, size_t n) {
  follow_console_cursor();
  // The cursor is inside the area, so room is at least 1. The caller passes a first byte of 0x20
  // or more, so len is at least 1 too and the loop of capture_write moves on.
  size_t room = static_cast<size_t>(g_capture.right - g_capture.col + 1);
  size_t len = 0;
  while (len < n && len < room && static_cast<unsigned char>(data[len]) >= 0x20) {
    ++len;
  }
  screen_put_run(g_capture.col + 1, g_capture.row + 1, data, len, g_capture.attr);
  advance(static_cast<int>(len));
  return len;
}

void draw_char(int c) {
  switch (c) {
    case 7:
      break;
    case 8:
      if (g_capture.col > g_capture.left) {
        --g_capture.col;
        put(g_capture.col, g_capture.row, ' ');
      }
      break;
    case 9:
      // The count is fixed before drawing, as put_printable moves the column. In an area 78 wide,
      // a tab at area column 76 gives 4 blanks: two end the row and two start the next.
      for (int n = 8 - (g_capture.col - g_capture.left) % 8; n > 0; --n) {
        put_printable(' ');
      }
      break;
    case 10:
      if (g_capture.row < g_capture.bottom) {
        ++g_capture.row;
      } else {
        scroll_area();
      }
      break;
    case 13:
      g_capture.col = g_capture.left;
      break;
    default:
      put_printable(static_cast<unsigned char>(c));
      break;
  }
  // Control codes move only the capture's cursor; without this the next put_printable would follow
  // the console's old position back.
  place_console_cursor();
}

}  // namespace

void capture_begin(int left, int top, int right, int bottom, int attribute) {
  // The area stays on the screen whatever box is asked for.
  g_capture.left = std::max(left + 1, 0);
  g_capture.top = std::max(top + 1, 0);
  g_capture.right = std::min(right - 1, k_screen_width - 1);
  g_capture.bottom = std::min(bottom - 1, g_screen.rows - 1);
  g_capture.attr = attribute & 0xFF;
  g_capture.filter = EscapeFilter();
  if (g_capture.saved_col == 0 && g_capture.saved_row == 0) {
    g_capture.col = g_capture.left;
    g_capture.row = g_capture.top;
  } else {
    // A later box may be smaller, so the kept cursor is pulled into the new area.
    g_capture.col = std::min(std::max(g_capture.saved_col, g_capture.left), g_capture.right);
    g_capture.row = std::min(std::max(g_capture.saved_row, g_capture.top), g_capture.bottom);
  }
}

void capture_end() {
  // A second call finds the area empty and leaves the kept cursor alone.
  if (has_area()) {
    g_capture.saved_col = g_capture.col;
    g_capture.saved_row = g_capture.row;
  }
  g_capture.right = -1;
  g_capture.bottom = -1;
}

void capture_putc(int c) {
  if (has_area()) {
    draw_char(c & 0xFF);
  }
}

void capture_write(const char* data, size_t n) {
  if (!has_area()) {
    return;
  }
  size_t i = 0;
  while (i < n) {
    unsigned char c = static_cast<unsigned char>(data[i]);
    // A run may bypass the filter only in its Text state, as printable bytes inside a sequence
    // belong to the sequence. The state outlives the call, so a sequence split between two writes
    // is still dropped.
    if (c >= 0x20 && g_capture.filter.state == EscapeFilter::Text) {
      i += put_run(data + i, n - i);
    } else {
      if (escape_filter_pass(&g_capture.filter, c)) {
        draw_char(c);
      }
      ++i;
    }
  }
}

void capture_fresh_line() { capture_write("\r\n", 2); }

void capture_reset() { g_capture = CaptureArea(); }

SavedScreen* save_screen() {
  SavedScreen* saved = new (std::nothrow) SavedScreen;
  if (saved == nullptr) {
    return nullptr;
  }
  size_t bytes = g_screen.cells.size() * sizeof(Cell);
  saved->cells = static_cast<Cell*>(std::malloc(bytes));
  if (saved->cells == nullptr) {
    delete saved;
    return nullptr;
  }
  saved->rows = g_screen.rows;
  std::memcpy(saved->cells, g_screen.cells.data(), bytes);
  return saved;
}

void restore_screen(SavedScreen* saved) {
  if (saved == nullptr) {
    return;
  }
  // The byte count comes from the current screen, so a copy made at another height is not put
  // back, only freed.
  if (saved->rows == g_screen.rows) {
    std::memcpy(g_screen.cells.data(), saved->cells, g_screen.cells.size() * sizeof(Cell));
    screen_mark_all_dirty();
  }
  std::free(saved->cells);
  delete saved;
}
