// Where host paths lie: the one text a place has whatever its spelling, and
// whether one place lies in another.
#pragma once

#include <string>

namespace dos {

/// The absolute host path that `path` (DOS form) maps to, without a
/// trailing "/" (relative ones taken from the current directory); "" when
/// it has no host path. Links and ".." are left as they are.
std::string absolute_host(const std::string& path);

/// The absolute host path `path` (DOS form) names, with "." and ".."
/// resolved and the links of the part that exists followed, so that two
/// spellings of one directory give one text. "" when it has no host path.
std::string canonical_path(const std::string& path);

/// True when the host path `inner` is `outer` or lies below it; both are
/// absolute and without a trailing "/", and compared as written.
bool at_or_below(const std::string& inner, const std::string& outer);

}  // namespace dos
