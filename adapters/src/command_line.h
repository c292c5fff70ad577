// Reading the fixed command lines that Tavrod builds for the DOS programs.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "adapters/src/status.h"

namespace adapter {

/// Status 2: "unsupported command line; expected: NAME FORM".
Status usage(const std::string& form);

bool one_of(const std::string& word, std::initializer_list<const char*> words);

/// The directory of a "W" or "W*.*" argument, without trailing separators
/// (kept for the root itself).
std::string directory_argument(const std::string& arg);

/// Fails with the usage line unless every argument but the last `keep` is
/// one of `allowed` and there are at least `keep`.
Status known_switches(const std::string& form, size_t keep, std::initializer_list<const char*> allowed,
                      const std::vector<std::string>& args);

}  // namespace adapter
