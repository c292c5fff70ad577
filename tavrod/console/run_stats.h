// The run counters. The status screen shows them; the processing loop and
// the upload pipeline count them. Zero at start, never reset.
#pragma once

#include "tavrod/config/archive_type.h"

struct RunStats {
  long files_processed = 0;
  int missing_files = 0;
  int viruses_found = 0;
  int bad_archives = 0;
  int kind_counts[k_kind_count] = {};
};

extern RunStats g_run_stats;
