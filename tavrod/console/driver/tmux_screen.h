// Test helper: a program running in a detached tmux pane of a given size,
// on a private tmux server, and what the pane shows.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace screen_check {

/// True when tmux can be run here.
bool tmux_available();

/// Starts `command` (a shell command line) in a pane of cols × rows, with
/// no status line, on a server of its own under `dir`. The server is
/// killed when the object goes.
struct TmuxScreen {
  TmuxScreen(const std::string& dir, int cols, int rows, const std::string& command);
  ~TmuxScreen();
  TmuxScreen(const TmuxScreen&) = delete;
  TmuxScreen& operator=(const TmuxScreen&) = delete;

  /// The pane's rows as UTF-8, blanks at their ends dropped.
  std::vector<std::string> capture();
  /// Captures until `good` holds for the rows, or `seconds` have passed
  /// (the pane is updated asynchronously); returns the last capture.
  std::vector<std::string> capture_until(
      const std::function<bool(const std::vector<std::string>&)>& good, int seconds = 10);
  /// The same with the colours as tmux writes them (SGR sequences).
  std::vector<std::string> capture_with_colours();
  /// A tmux format of the pane ("#{cursor_x},#{cursor_y}"), with its line end.
  std::string display(const std::string& format);
  /// Changes the pane's size, as a user resizing the terminal does.
  void resize(int cols, int rows);

  std::string socket;
  bool started = false;
};

/// Waits up to `seconds` for a file to appear.
bool wait_for_file(const std::string& path, int seconds);

}  // namespace screen_check
