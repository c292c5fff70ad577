// The repack step that every packing adapter shares. Tavrod deletes the old
// upload after a repack, so success must mean that nothing was lost: the
// new archive is made beside the target, read back and compared with the
// work directory (every file's name, size and CRC), flushed to disk, and
// only then renamed over the target. The target may be the upload itself
// (ZIP into ZIP): it is replaced whole and stays untouched on a failure.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "adapters/src/packed_contents.h"
#include "adapters/src/status.h"
#include "adapters/src/work_files.h"

namespace adapter {

struct Packer {
  std::string extension;  // of the archive built in the staging directory
  /// Refuses a work directory that the format or the tool cannot take.
  std::function<Status(const std::vector<WorkFile>&)> accept;
  /// Packs the work directory `work` into `archive`, started once.
  std::function<Status(const std::string& archive, const std::string& work, const std::vector<WorkFile>&)> pack;
  /// Reads the new archive back (and has the tool test it where we cannot).
  std::function<bool(const std::string& archive, std::vector<PackedEntry>*)> contents;
};

/// Packs `work` into `target`; `move` empties the work directory afterwards,
/// as the DOS packers' move did.
Status pack_archive(const std::string& target, const std::string& work, bool move, const Packer& packer);

}  // namespace adapter
