// "WORKPATH": the work directory, once without and once with its trailing
// backslash, so that callers can append a file name to the second.
#include "tavrod/config/key_handlers.h"
#include "tavrod/dos/path_text.h"

namespace {

bool is_white(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

void handle_work_path(ConfigReader*, const ConfigLine& line, const ConfigKey&) {
  std::string value = line.value;
  while (!value.empty() && is_white(value.back())) {
    value.pop_back();
  }
  if (value.empty()) {
    g_config.WorkPath.clear();
    g_config.WorkPrefix.clear();
    return;
  }
  std::string path = value;
  // The separator of a root (C:\ or \) stays.
  size_t last = path.size() - 1;
  if (dos::is_separator(path[last]) && last > 0 && path[last - 1] != ':') {
    path.pop_back();
  }
  std::string prefix = value;
  if (!dos::is_separator(prefix.back())) {
    prefix += '\\';
  }
  g_config.WorkPath = path_setting(path);
  g_config.WorkPrefix = path_setting(prefix);
}
