// Unpacking in process with libarchive: ZIP (also what Debian's unzip
// cannot read, LZMA or bzip2 entries), RAR and LHA, each read as its own
// format only. Every entry is
// checked again as it is written, through libarchive's secure extraction
// (no "..", no absolute names, nothing through a link), and the limit counts
// the bytes really written, not the sizes the archive claims.
#pragma once

#include "adapters/src/archive_reader.h"
#include "adapters/src/unpack.h"

namespace adapter {

/// Where a self-extracting archive may begin: behind the program image
/// (RAR, LHA), or where the format itself finds it (ZIP).
enum class SfxRule { format_finds_it, behind_program };

Unpacker library_unpacker(ArchiveFormat format, SfxRule rule, const std::string& signature);

}  // namespace adapter
