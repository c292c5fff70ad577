// What a run without a terminal tells at the end of each upload's line and
// at its very end: where each upload went, and one summary line with the
// counts and the exit status. A cron job's mail is the sysop's only view.
#pragma once

#include "tavrod/run/process_upload.h"

/// The upload's outcome is decided: it is counted, and where it went
/// (moved to an area, deleted, or kept, with the reason that the run
/// logged last) ends its plain report line.
void report_upload(UploadOutcome outcome);

/// The run begins: from now on its end prints the summary line (only where
/// plain lines are printed).
void run_summary_arm();

/// The summary line: "Uploads: 3 taken, 1 accepted, ... Exit status 0: done."
std::string run_summary_line(int status);

/// The exit handler: the summary line, then a quiet run's held output,
/// shown when the run logged an error line or ends with a status other
/// than 0.
void finish_run_output(int status);

/// An exit status in a few words ("done", "configuration error", ...).
const char* exit_status_meaning(int status);
