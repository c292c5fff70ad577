// Rewriting a file without ever losing it: the new content goes into
// "KESTRIVO.$$$" beside the file, is flushed to disk and then renamed over
// it. Until that rename the file stays exactly as it was.
#pragma once

#include <sys/stat.h>

#include <string>

namespace kestrivo {

/// The temporary file of one rewrite. `fd` is open for writing until the
/// rewrite is committed or discarded.
struct Replacement {
  std::string target;
  std::string temp_path;
  int fd = -1;
};

/// Creates the temporary file in `target`'s directory, new and locked for
/// as long as it exists, with the target's mode (and its owner and group
/// where the system allows). Whatever has the temporary name already (a
/// link, a directory, another program's file, a copy that a killed
/// rewrite left) is never written or removed: the rewrite is refused.
/// 0, or -1 with nothing created.
int replacement_begin(const std::string& target, const struct stat& target_stat,
                      Replacement* r);

/// Flushes the temporary file to disk, closes it and renames it over the
/// target. 0, or -1 with the temporary file removed and the target as it was.
int replacement_commit(Replacement* r);

/// Closes and removes the temporary file; the target stays as it was.
void replacement_discard(Replacement* r);

}  // namespace kestrivo
