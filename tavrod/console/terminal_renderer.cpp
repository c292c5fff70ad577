/*
 * Brings the screen model to a real terminal by sending only what changed. Drawing walks the
 * model's dirty rows, compares each cell with a copy of what the terminal shows, and collects
 * escape sequences and UTF-8 in one buffer, which is written to descriptor 1 at the end. The copy,
 * the cursor and the colour are tracked in g_term, so any output from elsewhere makes them stale;
 * taking the terminal back therefore clears it and repaints. terminal_start must succeed first:
 * until then, and after terminal_stop, the other calls return at once.
 */
#include "tavrod/console/terminal_renderer.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "tavrod/console/cp437.h"
#include "tavrod/console/screen_model.h"
#include "tavrod/dos/break_signal.h"

// Last: term.h defines a macro for every capability name.
#include <term.h>

namespace {

// With one byte each for character and attribute a cell's value is at most 0xFFFF, so this one
// differs from all of them and forces the cell to be sent.
const unsigned k_unknown_cell = 0xFFFFFFFFu;
// DOS colour numbers (blue is 1, red 4) in ANSI order (red is 1, blue 4).
const int k_ansi_color[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// A null string means that the terminal lacks the capability. The strings belong to terminfo and
// are not freed here.
struct Capabilities {
  const char* cup = nullptr;
  const char* clear = nullptr;
  const char* sgr0 = nullptr;
  const char* bold = nullptr;
  const char* rev = nullptr;
  const char* setaf = nullptr;
  const char* setab = nullptr;
  const char* setf = nullptr;
  const char* setb = nullptr;
  const char* civis = nullptr;
  const char* cnorm = nullptr;
  const char* bel = nullptr;
  const char* el = nullptr;
  int colors = 0;
  bool xenl = false;
};

// What the terminal shows, so that only differences are sent. A shown cell
// is ch | attr << 8, or k_unknown_cell. The terminal's cursor and attribute
// are -1 when unknown (after a write into the last column, say).
struct Terminal {
  bool active = false;
  Capabilities caps;
  struct termios saved_modes = {};
  bool have_modes = false;
  int term_rows = 0;
  int term_cols = 0;
  // Rows are k_screen_width cells apart whatever the terminal's width: row 2, column 1 is at index
  // 80.
  std::vector<unsigned> shown;
  int cur_row = -1;
  int cur_col = -1;
  int cur_attr = -1;
};

Terminal g_term;
std::string g_out;
volatile sig_atomic_t g_resized = 0;

// Only sets a flag, as little else is allowed in a signal handler; terminal_draw does the work
// later.
void on_winch(int) { g_resized = 1; }

const char* capability(const char* name) {
  char* s = tigetstr(name);
  // tigetstr returns -1 for a name that is not a string capability and null for one the terminal
  // does not have.
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) {
    return nullptr;
  }
  return s;
}

int append_out(int c) {
  g_out.push_back(static_cast<char>(c));
  return c;
}

void emit(const char* s) {
  if (s != nullptr) {
    tputs(s, 1, append_out);
  }
}

void emit1(const char* s, int value) {
  if (s != nullptr) {
    tputs(tiparm(s, value), 1, append_out);
  }
}

// Writes until the buffer is empty, since write may take only a part. When a non-blocking terminal
// is full it waits up to 100 ms for room and tries again; a signal, such as that of a resize, just
// repeats the write.
void flush_out() {
  size_t done = 0;
  while (done < g_out.size()) {
    ssize_t n = write(1, g_out.data() + done, g_out.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno == EAGAIN) {
      struct pollfd p = {1, POLLOUT, 0};
      poll(&p, 1, 100);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // the terminal is gone; nothing more to show
    }
  }
  g_out.clear();
}

Capabilities read_capabilities() {
  Capabilities c;
  c.cup = capability("cup");
  c.clear = capability("clear");
  c.sgr0 = capability("sgr0");
  c.bold = capability("bold");
  c.rev = capability("rev");
  c.setaf = capability("setaf");
  c.setab = capability("setab");
  c.setf = capability("setf");
  c.setb = capability("setb");
  c.civis = capability("civis");
  c.cnorm = capability("cnorm");
  c.bel = capability("bel");
  c.el = capability("el");
  c.colors = tigetnum("colors");
  c.xenl = tigetflag("xenl") > 0;
  return c;
}

void read_size() {
  struct winsize ws = {};
  if (ioctl(1, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    g_term.term_rows = ws.ws_row;
    g_term.term_cols = ws.ws_col;
  } else {
    // tigetnum gives a negative number when the size is not known; at least 1 keeps the sizes
    // below valid.
    g_term.term_rows = std::max(tigetnum("lines"), 1);
    g_term.term_cols = std::max(tigetnum("cols"), 1);
  }
}

// Forgets what the terminal shows and clears it, so everything is sent again.
void clear_terminal() {
  // Colours are reset before clearing, because many terminals fill the cleared screen with the
  // current background.
  emit(g_term.caps.sgr0);
  emit(g_term.caps.clear);
  g_term.shown.assign(static_cast<size_t>(g_term.term_rows) * k_screen_width, k_unknown_cell);
  g_term.cur_row = -1;
  g_term.cur_col = -1;
  g_term.cur_attr = -1;
}

void set_modes(bool program) {
  if (!g_term.have_modes) {
    return;
  }
  // Starts from the saved modes each time, so passing false restores them exactly.
  struct termios modes = g_term.saved_modes;
  if (program) {
    modes.c_lflag &= ~static_cast<tcflag_t>(ECHO);  // typed keys would land on the display
  }
  tcsetattr(1, TCSADRAIN, &modes);
}

void set_attr(int attr) {
  if (attr == g_term.cur_attr) {
    return;
  }
  const Capabilities& c = g_term.caps;
  int fg = attr & 0x0F;
  int bg = (attr >> 4) & 0x07;
  // The reset comes first because bold and reverse are never switched off singly. For 0x3B, text
  // 11 and background 3, a terminal of 16 colours gets setaf 6 + 8 = 14 and setab 6; one of 8
  // colours gets bold, setaf 6 and setab 6. Without colours, reverse marks any background but
  // black.
  emit(c.sgr0);
  if (c.colors >= 16 && c.setaf != nullptr && c.setab != nullptr) {
    emit1(c.setaf, k_ansi_color[fg & 7] + (fg & 8));
    emit1(c.setab, k_ansi_color[bg]);
  } else if (c.colors >= 8 && c.setaf != nullptr && c.setab != nullptr) {
    if (fg & 8) {
      emit(c.bold);
    }
    emit1(c.setaf, k_ansi_color[fg & 7]);
    emit1(c.setab, k_ansi_color[bg]);
  } else if (c.colors >= 8 && c.setf != nullptr && c.setb != nullptr) {
    if (fg & 8) {
      emit(c.bold);
    }
    emit1(c.setf, fg & 7);  // setf counts colours as DOS does
    emit1(c.setb, bg);
  } else if (bg != 0) {
    emit(c.rev);
  }
  g_term.cur_attr = attr;
}

void move_to(int row, int col) {
  if (row != g_term.cur_row || col != g_term.cur_col) {
    // terminfo counts rows and columns from 0, the model from 1.
    tputs(tiparm(g_term.caps.cup, row - 1, col - 1), 1, append_out);
    g_term.cur_row = row;
    g_term.cur_col = col;
  }
}

void draw_cell(int row, int col, const Cell& cell) {
  move_to(row, col);
  set_attr(cell.attr);
  append_utf8(&g_out, cp437_to_unicode(cell.ch));
  if (col < g_term.term_cols) {
    g_term.cur_col = col + 1;
  } else {
    g_term.cur_col = -1;  // the terminal may or may not have wrapped
  }
}

void draw_row(int row) {
  int cols = std::min(k_screen_width, g_term.term_cols);
  for (int col = 1; col <= cols; ++col) {
    // Without xenl, a character in the bottom-right corner scrolls the terminal.
    if (row == g_term.term_rows && col == g_term.term_cols && !g_term.caps.xenl) {
      // The cell stays unknown in the copy, so it is sent if a resize moves it out of the corner.
      continue;
    }
    Cell cell = screen_cell(col, row);
    unsigned value = cell.ch | static_cast<unsigned>(cell.attr) << 8;
    unsigned& shown = g_term.shown[static_cast<size_t>((row - 1) * k_screen_width + (col - 1))];
    if (shown != value) {
      draw_cell(row, col, cell);
      shown = value;
    }
  }
}

// The shell's prompt comes on the bottom row: "Press CTRL-BREAK to Quit"
// must not stand beside it. The rest of the display stays.
void clear_row(int row) {
  move_to(row, 1);
  if (g_term.caps.el != nullptr) {
    emit(g_term.caps.el);
  } else {
    // Stops one column short, since a blank in the last column of the bottom row could scroll the
    // display.
    g_out.append(static_cast<size_t>(std::max(g_term.term_cols - 1, 0)), ' ');
    g_term.cur_col = -1;
    move_to(row, 1);
  }
}

void take_resize() {
  // Cleared before the size is read, so that a resize arriving meanwhile is handled by the next
  // draw.
  g_resized = 0;
  read_size();
  clear_terminal();
  screen_mark_all_dirty();
}

}  // namespace

bool terminal_start(int* rows) {
  int err = 0;
  // With a place for the error given, setupterm returns on failure instead of ending the program.
  if (!isatty(1) || setupterm(nullptr, 1, &err) != 0) {
    return false;
  }
  g_term = Terminal();
  g_term.caps = read_capabilities();
  if (g_term.caps.cup == nullptr || g_term.caps.clear == nullptr || tigetflag("hc") > 0) {
    return false;
  }
  // The display goes out through write, past stdio's buffer; text left in that buffer would land
  // on the screen later.
  fflush(stdout);  // what was printed before goes out before the screen
  g_term.have_modes = tcgetattr(1, &g_term.saved_modes) == 0;
  dos::catch_window_resize(on_winch);
  read_size();
  g_term.active = true;
  set_modes(true);
  emit(g_term.caps.civis);
  clear_terminal();
  flush_out();
  *rows = g_term.term_rows;
  return true;
}

void terminal_draw(bool full) {
  if (!g_term.active) {
    return;
  }
  if (g_resized) {
    take_resize();
  }
  if (full) {
    screen_mark_all_dirty();
  }
  int rows = std::min(g_screen.rows, g_term.term_rows);
  for (int row = 1; row <= g_screen.rows; ++row) {
    if (g_screen.dirty[static_cast<size_t>(row - 1)] && row <= rows) {
      draw_row(row);
    }
    // Rows below the terminal's edge are marked clean too; a resize marks all of them dirty again.
    g_screen.dirty[static_cast<size_t>(row - 1)] = 0;
  }
  g_screen.any_dirty = false;
  if (g_screen.bells > 0) {
    emit(g_term.caps.bel);
    g_screen.bells = 0;
  }
  flush_out();
}

void terminal_hand_over() {
  if (!g_term.active) {
    return;
  }
  terminal_draw(false);
  if (g_screen.cur_row <= g_term.term_rows && g_screen.cur_col <= g_term.term_cols) {
    move_to(g_screen.cur_row, g_screen.cur_col);
  }
  // The program's output begins in the colours the model has at its cursor.
  set_attr(g_screen.attr);
  emit(g_term.caps.cnorm);
  flush_out();
  // The modes change only after the buffer is written, as in terminal_stop.
  set_modes(false);
}

void terminal_take_back() {
  if (!g_term.active) {
    return;
  }
  set_modes(true);
  emit(g_term.caps.civis);
  clear_terminal();
  // A resize during the program's run is still flagged, so this draw reads the new size before it
  // paints.
  terminal_draw(true);
}

void terminal_stop() {
  if (!g_term.active) {
    return;
  }
  terminal_draw(false);
  emit(g_term.caps.sgr0);
  g_term.cur_attr = -1;
  // The colours were reset just before, so the row is cleared to the normal background. A model of
  // 25 rows clears row 20 on a terminal of 20 rows, and row 25 on one of 50.
  clear_row(std::min(g_screen.rows, g_term.term_rows));
  emit(g_term.caps.cnorm);
  flush_out();
  set_modes(false);
  dos::catch_window_resize(nullptr);
  // Comes last, because terminal_draw above does nothing once this is false.
  g_term.active = false;
}
