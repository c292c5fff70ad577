// How the screen model reaches the user: drawn on the terminal, or, when
// standard output is no terminal (or one that cannot be driven), nothing
// drawn and the status texts printed as plain lines (plain_report.h).
#pragma once

#include <cstdio>

/// Chooses the output the first time and returns the screen height H: the
/// terminal's rows, at least 25 (a smaller terminal shows the top-left
/// part), or 25 without a terminal. Later calls return the same.
int console_open();

/// For tests and tools: the model alone, `rows` high, with the plain lines
/// going to `plain` (none when null). May be called again.
void console_open_model(int rows, FILE* plain);

bool console_on_terminal();

/// Draws the model's changes now.
void console_draw_now();
/// Draws only when the last drawing is a few tens of milliseconds old, so
/// that a chatty child is never slowed by drawing.
void console_draw_due();

/// Full-screen programs: the real terminal goes to the child and back.
void console_hand_over();
void console_take_back();

/// Shut-down: the pending plain line, the last drawing, the terminal left
/// usable. Harmless twice.
void console_close();
