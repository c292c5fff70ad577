// The built-in archiver table: default programs and fixed switches of each
// kind, the names REPACK accepts, and the extension a repacked upload gets.
#pragma once

#include "tavrod/config/archive_type.h"

struct ArchiverEntry {
  const char* pack_program;
  const char* unpack_program;
  const char* unpack_switches;
  const char* pack_switches;
};

extern const ArchiverEntry ArchiverTable[k_kind_count];
extern const char* const RepackNames[k_kind_count];
extern const char* const KindExtensions[k_kind_count];
