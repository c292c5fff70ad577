// Identifies an upload from its bytes.
#pragma once

#include <string>

/// An ArchiveType 0..19, that kind + SfxBit for an archive behind a DOS
/// executable, or -1 when the file cannot be opened (missing, locked, or
/// not a regular file). Reads only the head, the tail and, for an
/// executable, a few bytes behind its image. `*err`, when given, says why
/// it could not be opened (EWOULDBLOCK: another program holds it);
/// `*identity`, which file it read (as dos::file_identity gives it).
int detect_kind(const std::string& path, int* err = nullptr, std::string* identity = nullptr);

/// Why an upload that detect_kind could not open is there but cannot be
/// taken now ("in use", "unreadable"), from its `err`; "" when it is not
/// there as a file (gone, a directory, a link, a device: missing).
const char* unopened_upload(int err);
