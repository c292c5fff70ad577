// "REMAP": a pair of drive letters, the first character of each word.
#include <string>

#include "tavrod/config/key_handlers.h"
#include "tavrod/dos/path_text.h"

namespace {

const int k_max_remaps = 26;

bool is_drive_letter(char c) { return c >= 'A' && c <= 'Z'; }

// A missing letter prints as nothing, not as a NUL byte in the report.
std::string letter_text(char c) { return c == '\0' ? std::string() : std::string(1, c); }

}  // namespace

void handle_remap(ConfigReader* reader, const ConfigLine& line, const ConfigKey&) {
  std::string value = dos::upper_case(line.value);
  char from = value.empty() ? '\0' : value[0];
  size_t second = skip_blanks(value, word_end(value, 0));
  char to = second < value.size() ? value[second] : '\0';
  const char* bad = !is_drive_letter(from) ? "Drive1" : !is_drive_letter(to) ? "Drive2" : nullptr;
  if (bad != nullptr) {
    report_line(reader, line.number, "Invalid %s: %s {%s,%s}\n", bad, line.text.c_str(),
                letter_text(from).c_str(), letter_text(to).c_str());
    return;
  }
  if (g_config.RemapCount >= k_max_remaps) {
    report_line(reader, line.number, "Error: %s\n", line.text.c_str());
    return;
  }
  g_config.RemapFrom[g_config.RemapCount] = from;
  g_config.RemapTo[g_config.RemapCount] = to;
  ++g_config.RemapCount;
}
