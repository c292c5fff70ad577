// Shows the screen model on the real terminal through terminfo (ncurses'
// terminal layer). It keeps what the terminal already shows and sends only
// the cells that differ. It stays on the normal screen, not the alternate
// one that curses would switch to, so the status display is still there
// after the run. CP437 goes out as UTF-8.
#pragma once

/// Takes standard output as the terminal when it is one that terminfo can
/// drive (cursor addressing): hides the cursor, turns echo off, clears.
/// `*rows` gets the terminal's height. False, with nothing written, when
/// the terminal cannot be used.
bool terminal_start(int* rows);

/// Sends the model's changes (`full`: every cell again). A resize seen
/// since the last call clears the terminal and redraws what fits.
void terminal_draw(bool full);

/// Hands the terminal to a program: draws, puts the cursor at the model's
/// cursor, shows it and gives back the terminal's own modes.
void terminal_hand_over();
/// Takes the terminal back after the program and repaints it whole.
void terminal_take_back();

/// Shut-down: draws, clears the last row for the shell's prompt and puts
/// the cursor at its column 1 in the terminal's normal colours, shows it,
/// gives back the modes. Later calls
/// of any terminal function do nothing.
void terminal_stop();
