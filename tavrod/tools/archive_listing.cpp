/*
 * Hands an archive to its format's reader by kind, and holds the checks on stored names and Unix
 * modes that do not depend on a format.
 */
#include "tavrod/tools/archive_listing.h"

#include "tavrod/config/archive_type.h"

bool is_unix_link_mode(uint32_t mode) {
  // The file-type bits of a Unix mode, and their value for a link.
  return (mode & 0170000) == 0120000;
}

bool is_safe_stored_name(const std::string& name) {
  if (name.empty() || name.find('\0') != std::string::npos || name[0] == '/' || name[0] == '\\') {
    return false;
  }
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find_first_of("/\\", start);
    if (end == std::string::npos) {
      end = name.size();
    }
    // Only a whole component counts: "..x" passes, while "a\..\b" fails at its second component. A
    // final slash leaves an empty component, which passes.
    if (name.compare(start, end - start, "..") == 0) {
      return false;
    }
    start = end + 1;
  }
  return true;
}

bool list_archive(int kind, ArchiveBytes* bytes, ArchiveListing* listing, std::string* err) {
  switch (kind) {
    case k_kind_zip:
      return list_zip(bytes, listing, err);
    case k_kind_arj:
      return list_arj(bytes, listing, err);
    case k_kind_arc:
    case k_kind_arc_plus:
      return list_arc(bytes, listing, err);
    default:
      *err = "no reader for its kind";
      return false;
  }
}
