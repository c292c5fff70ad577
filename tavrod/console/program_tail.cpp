/*
 * Keeps the end of a program's output in one global record, g_tail, and hands it to the log if the
 * program failed. Bytes pass the escape filter, gather in `current`, and move into the ring at a
 * line feed. Start must come before a program's output and finish after it, since start clears the
 * exit code that decides whether anything is logged.
 */
#include "tavrod/console/program_tail.h"

#include <algorithm>

#include "tavrod/console/escape_filter.h"
#include "tavrod/console/log.h"

namespace {

// A line longer than this is cut: the log wants the words, not a dump.
const size_t k_line_limit = 200;

/// The lines in a ring that reuses its strings, so that a chatty program
/// costs no allocation per line.
struct ProgramTail {
  std::string ring[k_program_tail_lines];
  size_t first = 0;
  size_t count = 0;
  std::string current;
  bool restart = false;  // a carriage return: the next character starts the line again
  EscapeFilter filter;
  int exit_code = 0;
  bool logged = true;
};

ProgramTail g_tail;

bool blank(const std::string& text) { return text.find_first_not_of(' ') == std::string::npos; }

bool printable(unsigned char c) { return c >= 0x20 && c != 0x7F; }

void end_line() {
  if (!blank(g_tail.current)) {
    // Once the ring is full the slot is that of the oldest line: with first 3 and count 10, 13 %
    // 10 gives 3, which is overwritten while first moves to 4.
    size_t slot = (g_tail.first + g_tail.count) % k_program_tail_lines;
    if (g_tail.count == k_program_tail_lines) {
      g_tail.first = (g_tail.first + 1) % k_program_tail_lines;
    } else {
      ++g_tail.count;
    }
    g_tail.ring[slot].swap(g_tail.current);
  }
  g_tail.current.clear();
  g_tail.restart = false;
}

void add_text(const char* text, size_t n) {
  // The line is cleared only when text follows the carriage return, so "\r\n" still ends a whole
  // line while "50%\r100%" keeps "100%".
  if (g_tail.restart) {
    g_tail.current.clear();
    g_tail.restart = false;
  }
  size_t room = k_line_limit - std::min(k_line_limit, g_tail.current.size());
  g_tail.current.append(text, std::min(n, room));
}

void add_control(unsigned char c) {
  if (c == '\n') {
    end_line();
  } else if (c == '\r') {
    g_tail.restart = true;
  } else if (c == 8) {
    if (!g_tail.current.empty()) {
      g_tail.current.pop_back();
    }
  } else if (c == '\t') {
    add_text(" ", 1);
  }
}

}  // namespace

void program_tail_start() {
  g_tail.first = 0;
  g_tail.count = 0;
  g_tail.current.clear();
  g_tail.restart = false;
  // A sequence the last program left open must not swallow the start of this one's output.
  g_tail.filter = EscapeFilter();
  g_tail.exit_code = 0;
  g_tail.logged = false;
}

void program_tail_add(const char* data, size_t n) {
  size_t i = 0;
  while (i < n) {
    // Runs of plain text are taken whole; the rest byte by byte.
    if (g_tail.filter.state == EscapeFilter::Text && printable(static_cast<unsigned char>(data[i]))) {
      size_t end = i + 1;
      while (end < n && printable(static_cast<unsigned char>(data[end]))) {
        ++end;
      }
      add_text(data + i, end - i);
      i = end;
      continue;
    }
    unsigned char c = static_cast<unsigned char>(data[i++]);
    if (escape_filter_pass(&g_tail.filter, c)) {
      if (printable(c)) {
        // Printable bytes get here only when a byte of 0x80 or above breaks an open sequence.
        add_text(reinterpret_cast<const char*>(&c), 1);
      } else {
        add_control(c);
      }
    }
  }
}

void program_tail_finish(int exit_code) { g_tail.exit_code = exit_code; }

std::vector<std::string> program_tail_lines() {
  std::vector<std::string> lines;
  for (size_t i = 0; i < g_tail.count; ++i) {
    lines.push_back(g_tail.ring[(g_tail.first + i) % k_program_tail_lines]);
  }
  if (!blank(g_tail.current)) {
    lines.push_back(g_tail.current);
  }
  // Ten full lines and an unfinished one make eleven, so the oldest goes.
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
