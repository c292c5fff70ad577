/*
 * Runs one outside program from a command text and reports how it ended. The text is split at
 * blanks, its first word is looked up, and the child then runs either on a pseudo-terminal drawn
 * into a box on the screen or on the real terminal. Both ways return the child's code, -1 standing
 * for no run, and share g_timed_out, which each new run clears first. A caller must therefore ask
 * about the time limit before it starts the next program.
 */
#include "tavrod/tools/launcher.h"

#include <cerrno>
#include <cstring>

#include "tavrod/config/config.h"
#include "tavrod/console/capture.h"
#include "tavrod/console/console_output.h"
#include "tavrod/console/log.h"
#include "tavrod/console/program_tail.h"
#include "tavrod/console/screen_model.h"
#include "tavrod/console/status_screen.h"
#include "tavrod/dos/child_process.h"
#include "tavrod/dos/program_search.h"

namespace {

// The Executable History box (zero-based, frame included) and its colours.
const int k_box_left = 0;
const int k_box_top = 15;
const int k_box_right = 79;
const int k_capture_attr = 0x2F;

bool g_timed_out = false;

bool is_blank(char c) { return c == ' ' || c == '\t'; }

dos::ChildCommand child_command(const std::string& program, const std::vector<std::string>& words) {
  dos::ChildCommand command;
  command.program = program;
  command.argv = words;
  command.env.push_back("LC_ALL=C");
  command.timeout_seconds = g_config.ProgramTimeout;
  return command;
}

int run_captured(const std::string& program, const std::vector<std::string>& words) {
  int rows = screen_rows();
  capture_begin(k_box_left, k_box_top, k_box_right, rows - 2, k_capture_attr);
  capture_fresh_line();
  int code = -1;
  // An empty program still opens and redraws the box, but nothing runs and the code stays -1.
  if (!program.empty()) {
    dos::ChildOutput output;
    output.data = [](const char* data, size_t n) {
      capture_write(data, n);
      program_tail_add(data, n);
      console_draw_due();
    };
    output.tick = [] { console_draw_due(); };
    // The child is told the size inside the frame: on a screen of 25 rows the box spans rows 15 to
    // 23, which leaves 7 rows by 78 columns.
    output.rows = rows - 18;
    output.cols = k_box_right - k_box_left - 1;
    code = dos::run_child_on_pty(child_command(program, words), output, &g_timed_out);
  }
  capture_end();
  console_draw_now();
  return code;
}

int run_full_screen(const std::string& program, const std::vector<std::string>& words) {
  SavedScreen* saved = save_screen();
  int rows = screen_rows();
  con_window(1, 1, k_screen_width, rows);
  con_textcolor(15);
  con_textbackground(0);
  con_clrscr();
  con_cputs("Swapping Enabled\r\n");
  console_hand_over();
  int code = program.empty() ? -1
                             : dos::run_child_on_terminal(child_command(program, words), &g_timed_out);
  // The child's last output stays readable for a second before the saved screen covers it.
  dos::sleep_seconds(1);
  restore_screen(saved);
  con_window(1, 1, k_screen_width, rows);
  console_take_back();
  return code;
}

}  // namespace

std::vector<std::string> split_command(const std::string& command) {
  // Without a line feed find gives npos, and substr then takes the whole text.
  std::string text = command.substr(0, command.find('\n'));
  std::vector<std::string> words;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_blank(text[i])) {
      ++i;
    }
    size_t start = i;
    while (i < text.size() && !is_blank(text[i])) {
      ++i;
    }
    // Blanks at the end leave start at the end of the text, which must not add an empty word.
    if (i > start) {
      words.push_back(text.substr(start, i - start));
    }
  }
  return words;
}

int run_program(std::string command, bool full_screen) {
  g_timed_out = false;
  program_tail_start();
  std::vector<std::string> words = split_command(command);
  int code = -1;
  // With no words, or with 35 of them, nothing is looked up or logged, and -1 is what the tail is
  // given too.
  if (!words.empty() && words.size() <= k_max_command_words) {
    std::string program = dos::find_program(words[0]);
    code = full_screen && console_on_terminal() ? run_full_screen(program, words)
                                                : run_captured(program, words);
    // Found but not started, or there but no program: not the same as not
    // there, where the sysop would look for a file that is there.
    std::string why;
    if (program.empty()) {
      why = dos::program_not_runnable(words[0]);
    } else if (code == -1 && dos::last_start_error() != 0) {
      // A script whose interpreter is missing fails as a missing program
      // would, though the file is there.
      dos::StartLook look = dos::look_at_program(program);
      why = dos::last_start_error() == ENOENT && look.sure ? look.problem
                                                          : std::strerror(dos::last_start_error());
    }
    if (!why.empty()) {
      log_printf(0, "! Unable to start %s: %s\n", (program.empty() ? words[0] : program).c_str(),
                 why.c_str());
    }
  }
  program_tail_finish(code);
  return code;
}

bool program_timed_out() { return g_timed_out; }

bool program_start_lacked_resources() {
  int err = dos::last_start_error();
  return err == EAGAIN || err == ENOMEM;
}
