// Text work on DOS-form paths: drive letter, backslashes, 8.3 names.
// Nothing here touches the file system.
#pragma once

#include <string>

namespace dos {

/// The four parts of a path as the DOS runtime splits it: drive ("C:" or
/// empty), directory with its trailing separator ("\UPLOAD\" or empty),
/// name ("FILE") and extension with its dot (".ZIP" or empty). Both "\"
/// and "/" separate. Joining the parts gives back the path.
struct PathParts {
  std::string drive;
  std::string dir;
  std::string name;
  std::string ext;
};

PathParts split_path(const std::string& path);
std::string join_path(const PathParts& parts);

/// True when the path begins with a letter and a colon.
bool has_drive(const std::string& path);

bool is_separator(char c);

/// Only a-z change, as the DOS runtime's upper-casing did.
std::string upper_case(std::string text);
char upper_char(char c);
char lower_char(char c);

/// Comparison without regard to case (ASCII letters only).
bool equal_no_case(const std::string& a, const std::string& b);
bool starts_with_no_case(const std::string& text, const std::string& prefix);

}  // namespace dos
