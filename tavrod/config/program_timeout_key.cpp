#include "tavrod/config/program_timeout_key.h"

namespace {

// Nine digits: well over thirty years, and no overflow when counted in
// milliseconds.
const size_t k_max_digits = 9;

}  // namespace

void handle_program_timeout(ConfigReader* reader, const ConfigLine& line, const ConfigKey&) {
  const std::string& value = line.value;
  size_t end = 0;
  while (end < value.size() && value[end] >= '0' && value[end] <= '9') {
    ++end;
  }
  // Only blanks may follow the number: "15m" or "-1" is not a count of seconds.
  if (end == 0 || end > k_max_digits || skip_blanks(value, end) != value.size()) {
    report_line(reader, line.number, "Error: %s\n", line.text.c_str());
    return;
  }
  g_config.ProgramTimeout = std::stoi(value.substr(0, end));
}
