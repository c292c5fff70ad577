// Unpacking with the Debian tools for the formats libarchive does not read:
// arj (ARJ), nomarch (ARC) and unar (ZOO). Each tool lists the archive
// once and unpacks it once, in the staging directory, under a file size
// limit, while a watch ends its session when the files it wrote pass
// TAVROD_UNPACK_LIMIT or the disk runs full.
#pragma once

#include "adapters/src/unpack.h"

namespace adapter {

/// Runs a tool (`argv`, in `cwd`) that unpacks into `target.out`: under a
/// file size limit of target.limit, its session ended once its files pass
/// the limit or the disk runs full.
Status extract_with(std::vector<std::string> argv, const std::string& cwd, const Upload& upload,
                    const UnpackTarget& target);

/// arj; refuses names that begin with "." (Debian's arj loops forever on them).
Unpacker arj_unpacker(const std::string& arj);
/// nomarch; the archive of a self-extracting ARC program is copied out first.
Unpacker nomarch_unpacker(const std::string& nomarch);
/// lsar and unar.
Unpacker unar_unpacker(const std::string& lsar, const std::string& unar);
/// `inner`, with every entry's checksum tested by "lsar -t" once the
/// archive is listed: libarchive passes a RAR entry whose stored data fails
/// its CRC.
Unpacker checksums_tested(Unpacker inner, const std::string& lsar);

}  // namespace adapter
