#include "tavrod/console/status_text.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "tavrod/console/console_output.h"
#include "tavrod/console/plain_report.h"
#include "tavrod/console/screen_model.h"
#include "tavrod/console/status_layout.h"
#include "tavrod/console/status_screen.h"

namespace {

// Where the previous write to an area ended, window-relative; 0 before
// the first write stands for the top-left corner.
struct AreaPosition {
  int x = 0;
  int y = 0;
};

AreaPosition g_activity_position;
AreaPosition g_history_position;

std::string format_text(const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  char small[1024];
  int n = vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (n < 0) {
    return std::string();
  }
  if (static_cast<size_t>(n) < sizeof small) {
    return std::string(small, static_cast<size_t>(n));
  }
  std::string text(static_cast<size_t>(n) + 1, '\0');
  vsnprintf(&text[0], text.size(), format, args);
  text.resize(static_cast<size_t>(n));
  return text;
}

void show_running_text(const Region& area, AreaPosition* position, const std::string& text) {
  con_window(area.left, area.top, area.right, area.bottom);
  con_textcolor(area.text);
  con_textbackground(area.background);
  if (position->x != 0 || position->y != 0) {
    con_gotoxy(position->x, position->y);
  }
  con_cputs(text);
  position->x = con_wherex();
  position->y = con_wherey();
}

// The field is replaced whole: padded with blanks, or cut to 75 characters
// and a right-pointing triangle. Its characters are put as they are, so a
// control character in a name cannot move the text out of the field.
void show_status_field(const std::string& text) {
  std::string field = text;
  if (field.size() > static_cast<size_t>(k_status_width)) {
    field.resize(k_status_width - 1);
    field.push_back('\x10');
  }
  field.resize(k_status_width, ' ');
  con_window(1, 1, k_screen_width, g_screen.rows);
  con_textcolor(k_white);
  con_textbackground(k_green);
  int row = g_screen.rows - 1;
  for (int i = 0; i < k_status_width; ++i) {
    screen_put(k_status_left + i, row, static_cast<unsigned char>(field[static_cast<size_t>(i)]),
               g_screen.attr);
  }
}

}  // namespace

void reset_text_areas() {
  g_activity_position = AreaPosition();
  g_history_position = AreaPosition();
}

void end_activity_line() { plain_finish(); }

void screen_printf(int area, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = format_text(format, args);
  va_end(args);
  if (area == 1) {
    show_running_text(k_activity_area, &g_activity_position, text);
    plain_activity(text);
  } else if (area == 2) {
    show_running_text(k_history_area, &g_history_position, text);
  } else if (area == 3) {
    show_status_field(text);
    plain_status(text);
  }
  con_window(1, 1, k_screen_width, g_screen.rows);
  console_draw_now();
}
