// Identifies an upload from its bytes.
#pragma once

#include <string>

/// An ArchiveType 0..19, that kind + SfxBit for an archive behind a DOS
/// executable, or -1 when the file cannot be opened (missing, locked, or
/// not a regular file). Reads only the head, the tail and, for an
/// executable, a few bytes behind its image.
int detect_kind(const std::string& path);
