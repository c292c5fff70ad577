// What a whole directory tree holds, to prove that a run changed nothing but
// what it was meant to: every entry below a directory with its type, mode,
// owner and content (a link's target, a file's bytes).
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

namespace e2e {

/// Relative path -> a text that changes whenever the entry does.
using TreeDigest = std::map<std::string, std::string>;

TreeDigest tree_digest(const std::string& dir);

/// Every name below `dir` with its type, mode, size and modification time
/// (directories too, so a file made and removed again shows), and each
/// file's checksum: equal before and after when nothing was changed.
std::string tree_fingerprint(const std::string& dir);

/// The entries that differ, as "+path" (new), "-path" (gone) and "~path"
/// (changed), leaving out those named in `expected` (a name there also
/// covers everything below it).
std::vector<std::string> tree_changes(const TreeDigest& before, const TreeDigest& after,
                                      const std::set<std::string>& expected = {});

/// The changes joined for a test message.
std::string joined_changes(const std::vector<std::string>& changes);

}  // namespace e2e
