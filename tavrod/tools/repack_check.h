// The proof a repack gives before the old form of an upload may go: the
// new archive is there and lists every file that the work directory held
// before the packer ran, with the same size and CRC. A packer's exit code
// alone proves nothing.
#pragma once

#include <memory>
#include <string>

#include "tavrod/dos/file.h"
#include "tavrod/dos/file_owner.h"
#include "tavrod/tools/work_snapshot.h"

/// "" when the archive at `archive` (DOS form) is a regular file, not
/// empty, of `kind` (ZIP, ARJ, ARC+) and lists every file of `snapshot`
/// once with its size and CRC; otherwise why it is not. On "" `opened`
/// holds the archive, open for reading, so that the caller works on the
/// file that was checked.
std::string check_repacked_archive(const std::string& archive, int kind,
                                   const WorkSnapshot& snapshot,
                                   std::unique_ptr<dos::File>* opened);

/// What a repack must keep, noted before its packer runs: the files of the
/// work directory and the old upload's mode and owner.
struct RepackProof {
  WorkSnapshot snapshot;
  dos::FileOwner owner;
};

/// Notes both for a repack of `upload` into `kind`; "" or why they cannot
/// be noted (the packer must not run then).
std::string note_repack_proof(const std::string& work_path, const std::string& upload, int kind,
                              RepackProof* proof);

/// After the packer: "" when the archive passes check_repacked_archive and
/// has taken the old upload's mode and owner; otherwise why not.
std::string prove_repack(const std::string& archive, int kind, const RepackProof& proof);
