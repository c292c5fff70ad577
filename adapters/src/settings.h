// The adapters' settings come from the environment; a variable that is set
// but empty counts as unset, as Tavrod leaves one it does not configure.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>

namespace adapter {

/// The variable's value, or `fallback` when it is unset or empty.
inline std::string env_or(const char* name, const std::string& fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : fallback;
}

/// The variable as a whole number, or `fallback` when it is unset; false
/// when it holds anything but decimal digits, or too many.
inline bool env_number(const char* name, uint64_t fallback, uint64_t* value) {
  std::string text = env_or(name, "");
  *value = text.empty() ? fallback : 0;
  for (char c : text) {
    if (c < '0' || c > '9' || *value > (UINT64_MAX - 9) / 10) {
      return false;
    }
    *value = *value * 10 + static_cast<uint64_t>(c - '0');
  }
  return true;
}

}  // namespace adapter
