// The one open for lists and the files that the BBS may hold at the same
// moment: a sharing mode, and the LOCK setting for a file another program
// holds (fail at once, wait, or take no lock at all).
#pragma once

#include <memory>
#include <string>

#include "tavrod/dos/file.h"

/// Opens `path` with `mode` ("rt", "wt", "a+t", "rb", "wb") and share flag
/// 16, 32 or 64 under the LOCK rules of the configuration. Null when the
/// file cannot be opened or stays locked; then `*err`, when given, is the
/// errno (EWOULDBLOCK: another program holds it).
std::unique_ptr<dos::File> open_shared(const std::string& path, const char* mode, int share,
                                       int* err = nullptr);

/// Why a list could not be opened, for the sysop: "locked by another
/// program" or the system's text for `err`.
std::string open_failure_text(int err);
