// The one place that turns a DOS-form path into the path the host uses.
//
// A drive letter names a host directory: C: is "/" unless TAVROD_DRIVES says
// otherwise ("C=/srv/bbs;D=/mnt/cdrom"); other letters exist only where it
// names them, and a lower-case letter is the same drive as its upper case.
// A path without a drive letter is a host path ("\" and "/" both separate).
// Each component is matched exactly first, then without regard to case
// through a directory index; a component that does not exist keeps the case
// it is written in.
#pragma once

#include <sys/stat.h>

#include <string>

namespace dos {

/// Maps `path`. Returns false, with `*host` empty, when its drive letter has
/// no host directory: the caller then fails as for a missing file.
bool to_host(const std::string& path, std::string* host);

/// The same, also telling what the host path names when it was found as
/// written: `*found` is true and `*exact` holds its lstat. `*missing`, when
/// given, is true when the mapping already knows that nothing stands there
/// (neither as written nor in another case of letters). Spares the callers
/// in this layer a second look at the same name.
bool to_host(const std::string& path, std::string* host, struct stat* exact, bool* found,
             bool* missing = nullptr);

/// Maps `path` once for the many looks an upload gets: its host path then
/// serves every later mapping of it that wants only the host path, until
/// this process removes or renames it (or a directory above it), the next
/// keep_mapping, or forget_kept_mapping. Kept only when it was found as
/// written, which no new name can change; every look that wants the file's
/// stat still looks again.
void keep_mapping(const std::string& path);
void forget_kept_mapping();

/// The host path, or "" for a drive without a host directory.
std::string host_path(const std::string& path);

/// A host path's directory ("." for a bare name, "/" at the root) and
/// last part.
void split_host(const std::string& host, std::string* dir, std::string* name);

/// The host directory of a drive letter, or "" when it has none.
std::string drive_root(char letter);

/// "" when TAVROD_DRIVES can be used; otherwise one line that names the
/// first entry that does not parse ("C:/srv/bbs", "C = /srv"), names a
/// letter twice, or names no existing absolute directory. Such a table
/// maps no drive at all.
std::string drive_table_problem();

/// Reads TAVROD_DRIVES again and forgets every directory index.
void reset_host_mapping();

/// Keep the directory index true for changes this process makes itself, so
/// that a busy directory is not scanned again after each of our own writes.
/// `host` is a host path as `to_host` returned it.
void index_note_created(const std::string& host);
void index_note_removed(const std::string& host);

/// How often a directory was read into the index (for tests).
long index_scan_count();

}  // namespace dos
