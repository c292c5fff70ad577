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
  // For the summary line of a run without a terminal: uploads filed as
  // accepted, uploads that stayed in the upload area (missing, not filed,
  // aborted, ...), and of those the ones whose area could not take them.
  long accepted = 0;
  long kept = 0;
  long not_filed = 0;
};

extern RunStats g_run_stats;
