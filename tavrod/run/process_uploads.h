// The walk over the upload area's list.
#pragma once

#include <string>

/// The new upload list, written in the current directory while the walk
/// goes on.
const char* const k_temp_list = "$TAVROD$.TMP";

/// The sorted list, written in the current directory before it replaces
/// the upload list.
const char* const k_sort_list = "$TAVROD$.SRT";

/// Results of the walk, as the exit statuses tell them.
enum ProcessResult {
  k_process_done = 0,
  k_process_list_unopened = 1,   // upload list or temporary list cannot be opened
  k_process_replace_failed = 2,  // the new list cannot take the old one's place
  k_process_list_unwritten = 3,  // the new list cannot be written; the old one stays
  k_process_record_unwritten = 4,  // the run's record cannot be written; the walk stops
  k_process_no_work_dir = -1,    // the work directory cannot be created or used
  k_process_work_dir_stuck = -2, // the work directory could not be emptied after an upload
};

/// Walks the upload list once, hands every listed upload to the pipeline,
/// and puts the rewritten list in the old one's place (then sorts it when
/// asked). A break or an abort ends the process inside (status 1 or 9).
int process_uploads(const std::string& upload_list, const std::string& move_list);
