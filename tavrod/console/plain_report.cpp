#include "tavrod/console/plain_report.h"

#include "tavrod/console/cp437.h"

namespace {

FILE* g_plain_out = nullptr;
std::string g_activity_line;
std::string g_where;

void write_line(const std::string& text) { write_plain_line(g_plain_out, text); }

}  // namespace

// Characters above 127 (and the control glyphs) go out as UTF-8, so the
// line holds no byte a terminal would take as a command.
void write_plain_line(FILE* out, const std::string& text) {
  if (out == nullptr) {
    return;
  }
  std::string line = cp437_to_utf8(text);
  line.push_back('\n');
  fwrite(line.data(), 1, line.size(), out);
  fflush(out);
}

void plain_report_start(FILE* out) {
  g_plain_out = out;
  g_activity_line.clear();
  g_where.clear();
}

bool plain_report_on() { return g_plain_out != nullptr; }

void plain_activity(const std::string& text) {
  for (char c : text) {
    if (c == '\n') {
      plain_finish();
    } else if (c != '\r' && c != 7 && c != 8) {
      g_activity_line.push_back(c);
    }
  }
}

void plain_status(const std::string& text) { write_line(text); }

void plain_where(const std::string& text) { g_where = text; }

void plain_finish() {
  // The padding that lines the markers up on the screen says nothing here.
  size_t end = g_activity_line.find_last_not_of(' ');
  g_activity_line.erase(end == std::string::npos ? 0 : end + 1);
  if (!g_where.empty()) {
    g_activity_line += (g_activity_line.empty() ? "-> " : " -> ") + g_where;
    g_where.clear();
  }
  if (!g_activity_line.empty()) {
    write_line(g_activity_line);
    g_activity_line.clear();
  }
}
