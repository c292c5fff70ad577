// Finds a ZIP archive's end-of-central-directory record by walking its
// records forward from the start of the ZIP data (behind the MZ stub of a
// self-extracting archive), and checks it against the central directory
// the walk went through before anything is written there.
#pragma once

#include <sys/types.h>

#include "tavrod/dos/file.h"

/// The 18 bytes behind the end record's signature, and where they stand.
struct ZipEnd {
  off_t fields_at = 0;
  unsigned char fields[18] = {};
};

const int k_zip_comment_length_at = 16;

/// 0 found and verified; 4 a record cannot be read in full (a truncated
/// archive); 5 an unknown record, sizes the walk cannot follow (a data
/// descriptor), or an end record that does not match its central directory.
int find_zip_end(dos::File* zip, ZipEnd* end);
