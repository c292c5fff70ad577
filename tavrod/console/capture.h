// The window in which started programs' output scrolls, and the screen save
// around a program that takes the whole screen.
//
// Between capture_begin and capture_end a child's output is drawn into the
// inside of the box by the teletype rules of capture_putc; the cursor is
// kept from one capture to the next, so the outputs of successive programs
// follow each other. Nothing outside the area changes.
#pragma once

#include <cstddef>

struct SavedScreen;

/// Routes child output into the inside of the box (left, top, right,
/// bottom; zero-based, frame included) in `attribute`. The first capture
/// starts at the area's top-left corner, later ones where the previous
/// one ended.
void capture_begin(int left, int top, int right, int bottom, int attribute);
/// Ends the routing and keeps the cursor for the next capture.
void capture_end();
/// Draws one character of a child's output by the teletype rules: bell
/// ignored, backspace blanks, tab stops every 8 columns from the area's
/// left column, line feed keeps the column, carriage return, wrap and
/// scroll within the area.
void capture_putc(int c);
/// Output as a child writes it (also the caller's "\n" before a child):
/// terminal escape sequences are dropped, the rest goes to capture_putc.
void capture_write(const char* data, size_t n);
/// The line end written before a program starts: DOS wrote "\n" as CR LF,
/// so the program's output begins at the left edge of a fresh row, also
/// after one whose last output had no line end.
void capture_fresh_line();
/// Forgets the cursor, for a freshly drawn screen.
void capture_reset();

/// A copy of the whole screen, or null when none can be had.
SavedScreen* save_screen();
/// Puts a copy back and frees it; does nothing with null.
void restore_screen(SavedScreen* saved);
