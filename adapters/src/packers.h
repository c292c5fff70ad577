// The real packers, each started once: Info-ZIP's zip, Debian's arj and arc.
#pragma once

#include <string>

#include "adapters/src/pack.h"

namespace adapter {

/// zip; symbolic links are stored as links, never followed.
Packer zip_packer(const std::string& zip);
/// arj, which tests what it wrote; it cannot take a name that begins with
/// "." (Debian's arj loops forever on one).
Packer arj_packer(const std::string& arj);
/// arc, tested by nomarch; ARC holds neither directories nor names longer
/// than 8.3 (arc skips those, and the comparison then refuses the repack).
Packer arc_packer(const std::string& arc, const std::string& nomarch);

}  // namespace adapter
