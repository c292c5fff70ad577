// The full-screen status display, and its plain-line form when standard
// output is not a terminal.
#pragma once

/// Paints the whole screen once (title bar, the five boxes, bottom line).
/// The first call chooses the output (console_output.h): tests call
/// console_open_model before, so that they never draw on a terminal.
void draw_status_screen();

/// Repaints the title bar and every counter of g_run_stats.
void show_statistics();
/// The screen was drawn anew: the next show_statistics draws every counter.
void statistics_forget();

/// Text into area 1 (Current Activity), 2 (File History) or 3 (the status
/// field); any other area shows nothing.
void screen_printf(int area, const char* format, ...) __attribute__((format(printf, 2, 3)));

/// The upload under way is done: its Current Activity line is finished
/// (without a terminal, printed now, so that the report keeps its order).
void end_activity_line();

/// Rows of the screen (fixed for the run; 25 without a terminal).
int screen_rows();

/// Leaves the terminal usable at shut-down: whole-screen window, cursor
/// shown at column 1 of the last row, white on black. Harmless when run
/// twice or when nothing was drawn.
void restore_console();
