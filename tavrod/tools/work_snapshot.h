// The files of the work directory as a repack must keep them, noted before
// the packer moves them into the new archive.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

/// One regular file: its name below the work directory as an archive
/// stores it ("/" between directories), its size and its CRCs.
struct SnapshotFile {
  std::string name;
  uint64_t size = 0;
  uint32_t crc32 = 0;
  uint16_t arc_crc16 = 0;  // only when the snapshot was asked for it
};

struct WorkSnapshot {
  std::vector<SnapshotFile> files;
};

/// Reads every regular file below `work_path` (DOS form), by descriptor,
/// with ARC's CRC-16 too when `with_arc_crc` is set (a repack into ARC+).
/// False with the reason in `err` when the tree cannot be read whole or
/// holds anything but regular files and directories.
bool take_work_snapshot(const std::string& work_path, bool with_arc_crc, WorkSnapshot* snapshot,
                        std::string* err);
