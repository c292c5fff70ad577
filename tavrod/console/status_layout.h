// Where the status screen's parts stand (columns and rows counted from 1)
// and their colours; shared by the drawing, the text areas and the
// counters.
#pragma once

// Colours as conio numbers them.
const int k_black = 0;
const int k_blue = 1;
const int k_green = 2;
const int k_cyan = 3;
const int k_red = 4;
const int k_light_grey = 7;
const int k_light_cyan = 11;
const int k_white = 15;

inline int attr_of(int text, int background) { return (background & 7) << 4 | (text & 15); }

/// A rectangle of the screen and its colours.
struct Region {
  int left;
  int top;
  int right;
  int bottom;
  int text;
  int background;
};

/// The running-text areas of screen_printf: the insides of the Current
/// Activity and File History boxes.
const Region k_activity_area = {2, 3, 39, 9, k_white, k_blue};
const Region k_history_area = {2, 12, 60, 14, k_white, k_red};

/// The status field: row H - 1, columns 3 to 78.
const int k_status_left = 3;
const int k_status_width = 76;

/// The title bar of row 1, as drawn first and again with every counter update.
void paint_title_bar();
