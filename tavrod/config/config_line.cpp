#include "tavrod/config/config_line.h"

#include <cstdarg>
#include <cstdio>

#include "tavrod/dos/path_text.h"

namespace {

std::string g_error_lines;

}  // namespace

void config_error_line(const std::string& text) {
  fputs(text.c_str(), stdout);
  g_error_lines += text;
}

const std::string& config_error_lines() { return g_error_lines; }

void report_line(ConfigReader* reader, int number, const char* format, ...) {
  char head[16];
  snprintf(head, sizeof head, "[%03d] ", number);
  va_list ap;
  va_start(ap, format);
  int n = vsnprintf(nullptr, 0, format, ap);
  va_end(ap);
  std::string text(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  va_start(ap, format);
  vsnprintf(&text[0], text.size() + 1, format, ap);
  va_end(ap);
  config_error_line(head + text);
  reader->failed = true;
}

size_t skip_blanks(const std::string& text, size_t pos) {
  while (pos < text.size() && is_blank(text[pos])) {
    ++pos;
  }
  return pos;
}

size_t word_end(const std::string& text, size_t pos) {
  while (pos < text.size() && !is_blank(text[pos])) {
    ++pos;
  }
  return pos;
}

std::string path_value(const std::string& value) {
  size_t end = value.size();
  while (end > 0 && is_blank(value[end - 1])) {
    --end;
  }
  return value.substr(0, end);
}

std::string path_setting(const std::string& value) {
  std::string path = path_value(value);
  return dos::has_drive(path) ? dos::upper_case(path) : path;
}

int match_word(const std::string& value, const char* const* words, int count) {
  for (int i = 0; i < count; ++i) {
    if (dos::starts_with_no_case(value, words[i])) {
      return i;
    }
  }
  return -1;
}
