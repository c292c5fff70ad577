/*
 * Runs a command in a tmux pane and reads back what it shows, starting the tmux client anew for
 * each request. The constructor starts a private server on a socket under the given directory,
 * later calls reach it through the same socket, and the destructor ends it. The polling helpers
 * are needed because the pane and the program's files change in their own time.
 */
#include "tavrod/console/driver/tmux_screen.h"

#include <ctime>
#include <sstream>

#include "tests/support/test_support.h"

namespace screen_check {
namespace {

testing_support::RunResult tmux(const std::string& socket, std::vector<std::string> args) {
  std::vector<std::string> argv = {"tmux", "-u", "-S", socket};
  argv.insert(argv.end(), args.begin(), args.end());
  return testing_support::run(argv, "", {"LC_ALL=C.UTF-8"});
}

std::vector<std::string> lines_of(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) {
    lines.push_back(line);
  }
  return lines;
}

}  // namespace

bool tmux_available() { return testing_support::run({"tmux", "-V"}).status == 0; }

TmuxScreen::TmuxScreen(const std::string& dir, int cols, int rows, const std::string& command)
    : socket(dir + "/tmux.sock") {
  std::string conf = dir + "/tmux.conf";
  // Written before the session starts, as the new server reads it then. With the status line off
  // the program gets all the rows.
  testing_support::write_file(conf, "set -g status off\nset -g default-terminal tmux-256color\n");
  started = tmux(socket, {"-f", conf, "new-session", "-d", "-x", std::to_string(cols), "-y",
                          std::to_string(rows), "-s", "t", command})
                .status == 0;
}

TmuxScreen::~TmuxScreen() { tmux(socket, {"kill-server"}); }

std::vector<std::string> TmuxScreen::capture() {
  return lines_of(tmux(socket, {"capture-pane", "-p", "-t", "t"}).out);
}

std::vector<std::string> TmuxScreen::capture_until(
    const std::function<bool(const std::vector<std::string>&)>& good, int seconds) {
  std::vector<std::string> lines = capture();
  // Each round pauses 100 ms: 10 seconds allow up to 100 pauses, with the time of the captures on
  // top. The last rows are returned even if `good` never held.
  for (int i = 0; i < seconds * 10 && !good(lines); ++i) {
    struct timespec pause = {0, 100 * 1000 * 1000};
    nanosleep(&pause, nullptr);
    lines = capture();
  }
  return lines;
}

std::vector<std::string> TmuxScreen::capture_with_colours() {
  return lines_of(tmux(socket, {"capture-pane", "-e", "-p", "-t", "t"}).out);
}

std::string TmuxScreen::display(const std::string& format) {
  return tmux(socket, {"display-message", "-p", "-t", "t", format}).out;
}

void TmuxScreen::resize(int cols, int rows) {
  tmux(socket,
       {"resize-window", "-t", "t", "-x", std::to_string(cols), "-y", std::to_string(rows)});
}

bool wait_for_file(const std::string& path, int seconds) {
  for (int i = 0; i < seconds * 20; ++i) {
    if (testing_support::file_exists(path)) {
      return true;
    }
    struct timespec t = {0, 50 * 1000 * 1000};
    nanosleep(&t, nullptr);
  }
  // Looks once more after the last pause, and once even when `seconds` is 0.
  return testing_support::file_exists(path);
}

}  // namespace screen_check
