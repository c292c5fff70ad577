/*
 * Judges entry names as text alone, without touching the disk. Names are cut at either separator,
 * and the checks walk the parts while counting or undoing levels. NameClaims keys its map by the
 * normalized path, so different spellings of one path meet in the same claim. The checks return
 * the bare reason, for the caller to complete.
 */
#include "adapters/src/entry_names.h"

namespace adapter {
namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

// Empty parts are kept, so "a//b/" gives "a", "", "b" and "". There is at least one part even for
// an empty name, which lets check_link_target drop the last one without a test.
std::vector<std::string> components(const std::string& name) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : name) {
    if (is_separator(c)) {
      parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  parts.push_back(part);
  return parts;
}

std::string refused(const std::string& name) {
  return "the entry \"" + name + "\" would land outside the work directory";
}

}  // namespace

std::string normalized_name(const std::string& name) {
  std::string out;
  for (const std::string& part : components(name)) {
    // A "." is dropped only in front: "./a/./b" becomes "a/./b".
    if (part.empty() || (part == "." && out.empty())) {
      continue;
    }
    if (!out.empty()) {
      out += '/';
    }
    out += part;
  }
  return out;
}

Status check_entry_name(const std::string& name, bool is_dir) {
  if (name.empty()) {
    // Nothing that could land anywhere: say what it is.
    return fail(k_bad,
                "an entry has no name that can be read (an empty one, or bytes that the archive "
                "says are UTF-8 and are not)");
  }
  if (name.find('\0') != std::string::npos) {
    // Every file call ends the name there: "..<NUL>" would climb out.
    return fail(k_bad, "the entry \"" + name.substr(0, name.find('\0')) + "\" has a NUL byte in its name");
  }
  // A file must keep some name once normalized, so "." is refused for a file but passes for a
  // directory, where it means the top.
  if (is_separator(name[0]) || (!is_dir && normalized_name(name).empty())) {
    return fail(k_bad, refused(name));
  }
  size_t levels = 0;
  for (const std::string& part : components(name)) {
    if (part == "..") {
      return fail(k_bad, refused(name));
    }
    if (!part.empty() && part != ".") {
      ++levels;
    }
  }
  // A file's own name is no directory: "a/b/c.txt" has three parts but lies two levels deep.
  if (!is_dir && levels > 0) {
    --levels;
  }
  if (levels > k_max_depth) {
    return fail(k_bad, "the entry \"" + name.substr(0, 200) + "...\" lies deeper than " +
                           std::to_string(k_max_depth) + " directories");
  }
  return {};
}

Status check_link_target(const std::string& link_name, const std::string& target) {
  if (target.empty() || is_separator(target[0])) {
    return fail(k_bad, "a symbolic link leads out of the work directory");
  }
  // The walk starts in the link's directory. For the link "SUB/L" the target "../A.TXT" empties
  // the list and passes, while "../../x" meets ".." with nothing left and is refused.
  std::vector<std::string> at = components(normalized_name(link_name));
  at.pop_back();  // the link's own name
  for (const std::string& part : components(target)) {
    if (part == "..") {
      if (at.empty()) {
        return fail(k_bad, "a symbolic link leads out of the work directory");
      }
      at.pop_back();
    } else if (!part.empty() && part != ".") {
      at.push_back(part);
    }
  }
  return {};
}

Status NameClaims::claim(const std::string& name, bool is_dir, uint64_t size, bool is_link) {
  std::string path = normalized_name(name);
  if (path.empty()) {
    return {};
  }
  Kind kind = is_dir ? Kind::dir : size == 0 && !is_link ? Kind::maybe_dir : Kind::file;
  auto conflict = [&](const Claim& earlier) {
    return fail(k_bad, "the entry \"" + name + "\" would replace \"" + earlier.name +
                           "\", which an earlier entry made");
  };
  // Claims every directory above the path, "a" and then "a/b" for "a/b/c". emplace leaves an
  // earlier claim in place, so a file there is a conflict, and an entry that might have been a
  // directory is now known to be one.
  for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    auto at = taken_.emplace(path.substr(0, slash), Claim{Kind::dir, path.substr(0, slash)}).first;
    if (at->second.kind == Kind::file) {
      return conflict(at->second);
    }
    at->second.kind = Kind::dir;
  }
  auto [at, fresh] = taken_.emplace(path, Claim{kind, name});
  if (fresh) {
    return {};
  }
  // A directory met again is the same directory; anything else replaces.
  bool both_dirs = kind != Kind::file && at->second.kind != Kind::file &&
                   (kind == Kind::dir || at->second.kind == Kind::dir);
  if (!both_dirs) {
    return conflict(at->second);
  }
  at->second.kind = Kind::dir;
  return {};
}

// For "a", "a/b" and "c" the only directory is "a", which leaves two leaves.
size_t count_leaves(const std::set<std::string>& names) {
  std::set<std::string> dirs;
  for (const std::string& name : names) {
    for (size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1)) {
      dirs.insert(name.substr(0, slash));
    }
  }
  size_t leaves = 0;
  for (const std::string& name : names) {
    leaves += !name.empty() && dirs.count(name) == 0 ? 1 : 0;
  }
  return leaves;
}

}  // namespace adapter
