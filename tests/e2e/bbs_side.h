// The BBS side of a shared list: what BBS software that cooperates with
// Tavrod does to add an entry (the protocol doc/PORTING.md states).
#pragma once

#include <string>

namespace e2e {

/// Appends `text` (DOS text: each "\n" goes out as CR LF) to the list at
/// the host path `path`: open it (created when missing), lock it
/// exclusively, waiting as long as it takes, check with fstat against stat
/// that the name still names the locked file (a run may have renamed a new
/// list over it meanwhile; then close and start again), append, close.
/// False when the list cannot be opened or written. `restarts`, when
/// given, counts the times a new list had taken the name.
bool bbs_append(const std::string& path, const std::string& text, int* restarts = nullptr);

}  // namespace e2e
