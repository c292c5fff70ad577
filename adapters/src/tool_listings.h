// The listings of the Debian tools that read the formats libarchive does
// not (ARJ, ARC, ZOO), turned into entries: names as the tool prints them,
// the sizes it declares.
#pragma once

#include <string>
#include <vector>

#include "adapters/src/unpack.h"

namespace adapter {

/// `arj v`: each entry's name on a line "NNN) NAME", its sizes on the next
/// line, before the ratio ("1.000").
std::vector<ListedEntry> parse_arj_listing(const std::string& out);

/// The highest chapter an archive of chapters ("arj ac") names in arj's
/// listing, 0 for an archive without chapters.
unsigned arj_chapters(const std::string& out);

/// `nomarch -lU`: "NAME<blanks><tab>SIZE DATE TIME".
std::vector<ListedEntry> parse_nomarch_listing(const std::string& out);

/// `lsar -ja`: JSON with every key on a line of its own; names are JSON
/// strings.
std::vector<ListedEntry> parse_lsar_listing(const std::string& out);

}  // namespace adapter
