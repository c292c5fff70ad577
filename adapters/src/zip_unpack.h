// ZIP uploads: libarchive reads them in process, but not the methods of
// PKZIP 1.x (shrunk, imploded) nor deflate64, which most old BBS ZIPs use. Such a ZIP is unpacked by Debian's unzip, with the guarantees
// of every unpacker: unzip reads a copy of the members under names of our
// own ("F0", "F1", ...) and as made on DOS, so that it writes plain files;
// each is then moved to its literal name.
#pragma once

#include "adapters/src/unpack.h"

namespace adapter {

/// libarchive, or unzip (found on TAVROD_TOOL_PATH only when needed) for a
/// ZIP of a method that only unzip reads. A method that neither reads, or an
/// encrypted member, makes a bad archive.
Unpacker zip_unpacker();

}  // namespace adapter
