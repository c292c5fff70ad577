// The adapters' settings come from the environment; a variable that is set
// but empty counts as unset, as Tavrod leaves one it does not configure.
#pragma once

#include <cstdlib>
#include <string>

namespace adapter {

/// The variable's value, or `fallback` when it is unset or empty.
inline std::string env_or(const char* name, const std::string& fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : fallback;
}

}  // namespace adapter
