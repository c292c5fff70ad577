// Drive-letter remapping configured by REMAP lines.
#pragma once

#include <string>

/// Forward: the first pair whose from-letter equals the path's first
/// character replaces it by that pair's to-letter in lower case. Reverse:
/// the same from the to-letters. Exact comparison, so a lower-case
/// (already remapped) letter never matches. Changes `path` and returns it.
std::string& remap_drive(std::string& path, bool reverse);
