#include "tavrod/console/program_tail.h"

#include <deque>

#include "tavrod/console/escape_filter.h"
#include "tavrod/console/log.h"

namespace {

// A line longer than this is cut: the log wants the words, not a dump.
const size_t k_line_limit = 200;

struct ProgramTail {
  std::deque<std::string> lines;
  std::string current;
  bool restart = false;  // a carriage return: the next character starts the line again
  EscapeFilter filter;
  int exit_code = 0;
  bool logged = true;
};

ProgramTail g_tail;

bool blank(const std::string& text) { return text.find_first_not_of(' ') == std::string::npos; }

void end_line() {
  if (!blank(g_tail.current)) {
    g_tail.lines.push_back(g_tail.current);
    if (g_tail.lines.size() > k_program_tail_lines) {
      g_tail.lines.pop_front();
    }
  }
  g_tail.current.clear();
  g_tail.restart = false;
}

void add_char(unsigned char c) {
  if (c == '\n') {
    end_line();
    return;
  }
  if (c == '\r') {
    g_tail.restart = true;
    return;
  }
  if (c == 8) {
    if (!g_tail.current.empty()) {
      g_tail.current.pop_back();
    }
    return;
  }
  if (c < 0x20 && c != '\t') {
    return;
  }
  if (g_tail.restart) {
    g_tail.current.clear();
    g_tail.restart = false;
  }
  if (g_tail.current.size() < k_line_limit) {
    g_tail.current.push_back(c == '\t' ? ' ' : static_cast<char>(c));
  }
}

}  // namespace

void program_tail_start() {
  g_tail = ProgramTail();
  g_tail.logged = false;
}

void program_tail_add(const char* data, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    unsigned char c = static_cast<unsigned char>(data[i]);
    if (escape_filter_pass(&g_tail.filter, c)) {
      add_char(c);
    }
  }
}

void program_tail_finish(int exit_code) { g_tail.exit_code = exit_code; }

std::vector<std::string> program_tail_lines() {
  std::vector<std::string> lines(g_tail.lines.begin(), g_tail.lines.end());
  if (!blank(g_tail.current)) {
    lines.push_back(g_tail.current);
  }
  if (lines.size() > k_program_tail_lines) {
    lines.erase(lines.begin());
  }
  return lines;
}

void log_program_tail() {
  if (g_tail.logged || g_tail.exit_code == 0) {
    return;
  }
  g_tail.logged = true;
  for (const std::string& line : program_tail_lines()) {
    log_indented(line);
  }
}
