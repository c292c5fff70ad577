// The checks on an archive's entry names, made on the listing before any
// byte is written. DOS archivers wrote "\" where Linux has "/", and some
// tools turn one into the other, so both separate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "adapters/src/status.h"

namespace adapter {

/// The most directories above an unpacked file, as Tavrod walks a work
/// directory: a deeper archive is a bad archive.
constexpr size_t k_max_depth = 256;

/// The name with "/" for every separator, without "./" in front, repeated
/// separators or a trailing one.
std::string normalized_name(const std::string& name);

/// Refuses an absolute name, a ".." component or a path deeper than
/// k_max_depth (`is_dir`: the name is a directory's); the message is the
/// reason alone, for refused_archive.
Status check_entry_name(const std::string& name, bool is_dir);

/// The target of a symbolic link entry, read as the link's own directory
/// would: refused when it is absolute or climbs out (the reason alone).
Status check_link_target(const std::string& link_name, const std::string& target);

/// The paths that an archive's entries have taken so far, so that no entry
/// replaces a file or directory that an earlier one made (two names that
/// differ only in case are two files). An entry of 0 bytes that the listing
/// does not call a directory may be one (arj does not say): it may share
/// its path with a directory.
class NameClaims {
 public:
  /// Refuses an entry whose path, or the path of a directory above it, is
  /// taken in another way (the reason alone, for refused_archive).
  Status claim(const std::string& name, bool is_dir, uint64_t size, bool is_link);

 private:
  enum class Kind { dir, maybe_dir, file };
  struct Claim {
    Kind kind;
    std::string name;  // as the earlier entry gives it
  };
  std::map<std::string, Claim> taken_;
};

/// How many of the normalized names are leaves (files, links, empty
/// directories), that is no other name's directory; a directory may or may
/// not be listed.
size_t count_leaves(const std::set<std::string>& names);

}  // namespace adapter
