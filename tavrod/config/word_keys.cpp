// The keys whose value is a word: compared over the word's length without
// regard to case, so the value may go on after it (WAITING is WAIT).
#include <climits>
#include <cstdio>

#include "tavrod/config/archiver_table.h"
#include "tavrod/config/key_handlers.h"
#include "tavrod/dos/path_text.h"

namespace {

// REPACK names only the first 17 kinds; COD, UC2 and RAR are not among them.
const int k_repack_name_count = 17;

/// Seconds after "WAIT": blanks and tabs skipped, an optional sign, digits
/// up to the first other character; no digits give 0. A number beyond the
/// 16-bit range is held at its end rather than wrapping round to a wait of
/// the opposite sign.
short lock_seconds(const std::string& text) {
  size_t pos = skip_blanks(text, 0);
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    negative = text[pos] == '-';
    ++pos;
  }
  long n = 0;
  for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
    if (n <= SHRT_MAX + 1L) {
      n = n * 10 + (text[pos] - '0');
    }
  }
  n = negative ? -n : n;
  if (n > SHRT_MAX) {
    return SHRT_MAX;
  }
  if (n < SHRT_MIN) {
    return SHRT_MIN;
  }
  return static_cast<short>(n);
}

}  // namespace

void handle_lock(ConfigReader* reader, const ConfigLine& line, const ConfigKey&) {
  static const char* const words[] = {"WAIT", "ABORT", "OFF"};
  switch (match_word(line.value, words, 3)) {
    case 0:
      g_config.LockWait = true;
      g_config.LockWaitSeconds = lock_seconds(line.value.substr(4));
      break;
    case 1:
      g_config.LockWait = false;
      break;
    case 2:
      g_config.LockOff = true;
      break;
    default:
      report_line(reader, line.number, "Error: %s\n", line.text.c_str());
      break;
  }
}

void handle_process_mode(ConfigReader* reader, const ConfigLine& line, const ConfigKey&) {
  static const char* const words[] = {"0", "MOVE", "1", "INVISIBLE"};
  static const int modes[] = {0, 0, 1, 1};
  g_config.ProcessModeGiven = true;
  int word = match_word(line.value, words, 4);
  if (word < 0) {
    report_line(reader, line.number, "Error: ProcessMode must be \"Invisible\" or \"Move\".\n");
    return;
  }
  g_config.ProcessMode = modes[word];
}

void handle_log_level(ConfigReader* reader, const ConfigLine& line, const ConfigKey&) {
  static const char* const words[] = {"TERSE", "VERBOSE", "BETA"};
  static const int levels[] = {0, 1, 0};
  int word = match_word(line.value, words, 3);
  if (word < 0) {
    report_line(reader, line.number, "Error: %s\n", line.text.c_str());
    return;
  }
  g_config.LogLevel = levels[word];
}

// The whole value must equal a name, trailing blanks included.
void handle_repack(ConfigReader* reader, const ConfigLine& line, const ConfigKey&) {
  int kind = -1;
  for (int k = 0; k < k_repack_name_count; ++k) {
    if (dos::equal_no_case(line.value, RepackNames[k])) {
      kind = k;
      break;
    }
  }
  if (kind == k_kind_arc_plus || kind == k_kind_arj || kind == k_kind_zip) {
    g_config.RepackEnabled = true;
    g_config.RepackType = kind;
  } else if (kind > k_kind_unknown) {
    report_line(reader, line.number, "Error: %s (Invalid Repack Type)\n", line.text.c_str());
  } else {
    report_line(reader, line.number, "Error: %s\n", line.text.c_str());
  }
}
