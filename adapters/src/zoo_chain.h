// A ZOO archive's directory is a chain of entries, each naming where the
// next one begins. A chain that leads back to an entry it has passed makes
// lsar loop and grow without end: it is refused before lsar sees it.
#pragma once

#include <string>

#include "adapters/src/status.h"

namespace adapter {

/// Refused (k_bad) when the chain of directory entries of the ZOO archive
/// at `path` comes back to an entry; otherwise fine (what else is wrong
/// with the archive is for its reader to find).
Status check_zoo_chain(const std::string& path);

}  // namespace adapter
