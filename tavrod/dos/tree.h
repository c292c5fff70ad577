// Whole directory trees, walked by descriptor: names found inside a tree are
// never parsed again as paths, and symbolic links are never followed. An
// unpacked upload can hold any name (a backslash, "..", a link to "/").
#pragma once

#include <functional>
#include <string>

#include "tavrod/dos/file.h"
#include "tavrod/dos/file_ops.h"

namespace dos {

/// Removes everything inside the directory `path` (dot files, read-only
/// files, directories without permissions included, at any depth) and the
/// directory itself. A symbolic link is removed, never what it points to;
/// `path` itself is never followed when it is a link. Returns 0 or the
/// errno of the first failure.
int remove_tree(const std::string& path);

/// The same for a host path the caller mapped once and keeps (the work
/// directory): it is not mapped again, and the index of its parent is left
/// to be read again when next needed.
int remove_host_tree(const std::string& host);

/// The same, but the directory `path` itself stays.
int empty_tree(const std::string& path);

/// Removes every entry of `path` that is not a directory. 0 or an errno.
int delete_dir_files(const std::string& path);

/// Removes the directories inside `path` that `stale` picks by name and
/// that no process holds a lock on: a scratch directory is locked by its
/// creator while it is in use, so one that nobody holds is left over from a
/// program that was killed. Files are never taken, nor anything reached
/// through a link. Returns how many were removed.
int remove_unheld(const std::string& path, const std::function<bool(const std::string& name)>& stale);

/// Calls `visit` for every entry below `path`, depth first; `relative` is the
/// entry's path below `path`, joined with "/". Directories are entered only
/// when they are real directories. `visit` returns false to stop the walk.
/// Returns false when the walk was stopped or a directory could not be read.
bool walk_tree(const std::string& path,
               const std::function<bool(const std::string& relative, const DirEntry& entry)>& visit);

/// walk_tree for a directory named by its host path, mapped already.
bool walk_host_tree(
    const std::string& host,
    const std::function<bool(const std::string& relative, const DirEntry& entry)>& visit);

/// Calls `visit` for every regular file below `path`, walked as walk_tree
/// walks, with the file opened by descriptor for binary reading. Returns
/// false when `visit` stopped the walk, a directory could not be read, or an
/// entry is neither a directory nor a regular file that could be opened.
bool walk_files(const std::string& path,
                const std::function<bool(const std::string& relative, File& file)>& visit);

}  // namespace dos
