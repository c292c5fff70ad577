/*
 * Takes path texts apart and compares text without regard to case, without touching the disk. The
 * parts from split_path keep their colon, separators and dot, so join_path gives back the same
 * text. Case changes cover ASCII letters only and ignore the locale, so other bytes must match
 * exactly.
 */
#include "tavrod/dos/path_text.h"

namespace dos {

bool is_separator(char c) { return c == '\\' || c == '/'; }

bool has_drive(const std::string& path) {
  if (path.size() < 2 || path[1] != ':') {
    return false;
  }
  char c = path[0];
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// "C:\BBS\A.TAR.GZ" gives "C:", "\BBS\", "A.TAR" and ".GZ": the last dot counts. ".profile" is all
// extension, with an empty name.
PathParts split_path(const std::string& path) {
  PathParts parts;
  size_t pos = 0;
  if (has_drive(path)) {
    parts.drive = path.substr(0, 2);
    pos = 2;
  }
  size_t last_sep = std::string::npos;
  for (size_t i = pos; i < path.size(); ++i) {
    if (is_separator(path[i])) {
      last_sep = i;
    }
  }
  // Without a separator the name starts right after the drive, so "C:X" has an empty dir.
  size_t name_start = pos;
  if (last_sep != std::string::npos) {
    parts.dir = path.substr(pos, last_sep + 1 - pos);
    name_start = last_sep + 1;
  }
  std::string file = path.substr(name_start);
  // "." and ".." are names of directories, not extensions.
  size_t dot = file.rfind('.');
  if (file == "." || file == ".." || dot == std::string::npos) {
    parts.name = file;
  } else {
    parts.name = file.substr(0, dot);
    parts.ext = file.substr(dot);
  }
  return parts;
}

std::string join_path(const PathParts& parts) {
  return parts.drive + parts.dir + parts.name + parts.ext;
}

char upper_char(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
char lower_char(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string upper_case(std::string text) {
  for (char& c : text) {
    c = upper_char(c);
  }
  return text;
}

bool equal_no_case(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (size_t i = 0; i < a.size(); ++i) {
    if (upper_char(a[i]) != upper_char(b[i])) {
      return false;
    }
  }
  return true;
}

bool starts_with_no_case(const std::string& text, const std::string& prefix) {
  // The size test comes first, so a text shorter than the prefix fails; an empty prefix fits any
  // text.
  return text.size() >= prefix.size() && equal_no_case(text.substr(0, prefix.size()), prefix);
}

}  // namespace dos
