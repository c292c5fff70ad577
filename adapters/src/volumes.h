// Multi-volume sets: one volume holds part of the set's files, a file split
// across volumes only in part. Unpacked alone it would pass for a whole
// archive, and a repack would turn the half file into a whole-looking one.
#pragma once

#include <cstdint>
#include <string>

#include "adapters/src/status.h"

namespace adapter {

/// An ARJ archive (at the start of `fd` or behind a program) whose main
/// header says more volumes follow, or a file header that its file goes on
/// in the next volume or began in the one before.
bool arj_is_volume(int fd);

/// The name of the first entry of the ARJ archive in `fd` whose name holds
/// a control character (a line end, say), as its header gives it; "" when
/// none does. arj's listing breaks such a name over lines, so that the rest
/// of it (a "../.." that arj follows) would escape every check of the listing.
std::string arj_name_with_control(int fd);

/// A RAR (1.5 to 4, or 5) whose archive header says it is a volume, or a
/// ZIP that is a piece of a split or spanned set: the spanning mark in
/// front, or an end record of another disk than the first.
bool rar_or_zip_is_volume(int fd, uint64_t start);

/// "refused the archive ARCHIVE: it is one volume of a multi-volume set, ..."
Status refused_volume(const std::string& archive);

}  // namespace adapter
