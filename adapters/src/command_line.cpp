/*
 * Helpers that check a fixed argument list and turn any mismatch into one usage failure that names
 * the expected form.
 */
#include "adapters/src/command_line.h"

#include <cstring>

namespace adapter {

Status usage(const std::string& form) {
  return fail(k_usage, "unsupported command line; expected: " + adapter_name() + " " + form);
}

bool one_of(const std::string& word, std::initializer_list<const char*> words) {
  for (const char* w : words) {
    if (word == w) {
      return true;
    }
  }
  return false;
}

std::string directory_argument(const std::string& arg) {
  std::string dir = arg;
  if (dir.size() >= 3 && dir.compare(dir.size() - 3, 3, "*.*") == 0) {
    dir.resize(dir.size() - 3);
  }
  while (dir.size() > 1 && dir.back() == '/') {
    dir.pop_back();
  }
  return dir;
}

Status known_switches(const std::string& form, size_t keep, std::initializer_list<const char*> allowed,
                      const std::vector<std::string>& args) {
  if (args.size() < keep) {
    return usage(form);
  }
  // With four arguments and `keep` 2, only the first two are checked as switches.
  for (size_t i = 0; i + keep < args.size(); ++i) {
    if (!one_of(args[i], allowed)) {
      return usage(form);
    }
  }
  return {};
}

}  // namespace adapter
