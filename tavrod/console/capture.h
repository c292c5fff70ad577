// The window in which started programs' output scrolls, and the screen save
// around a program that takes the whole screen.
#pragma once

struct SavedScreen;

/// Routes child output into the inside of the box (left, top, right,
/// bottom; zero-based, frame included) in `attribute`.
void capture_begin(int left, int top, int right, int bottom, int attribute);
void capture_end();
/// Draws one character of a child's output by the teletype rules.
void capture_putc(int c);

/// A copy of the whole screen, or null when none can be had.
SavedScreen* save_screen();
/// Puts a copy back and frees it; does nothing with null.
void restore_screen(SavedScreen* saved);
