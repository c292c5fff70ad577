// The exit statuses of tavrod.
#pragma once

const int k_exit_ok = 0;
const int k_exit_break = 1;
const int k_exit_config = 2;
const int k_exit_list = 3;       // a list could not be opened, written or replaced
const int k_exit_work_dir = 4;   // the work directory could not be made or take an upload
const int k_exit_usage = 5;
const int k_exit_not_filed = 6;  // an upload stayed: its area could not take it
const int k_exit_archive_step = 8;
const int k_exit_abort = 9;

/// Notes a fault that kept an upload where it was while the run went on; the
/// first one noted is the run's exit status if nothing worse happens.
void note_fault(int exit_status);

/// The exit status for a result of process_uploads and the faults noted.
int exit_status_of(int process_result);
