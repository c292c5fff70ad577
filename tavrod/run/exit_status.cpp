/*
 * Turns a processing result into the exit status: a finished run gives the first fault noted, any
 * other result a status of its own.
 */
#include "tavrod/run/exit_status.h"

#include "tavrod/run/process_uploads.h"

namespace {

int g_fault_status = k_exit_ok;

}  // namespace

void note_fault(int exit_status) {
  if (g_fault_status == k_exit_ok) {
    g_fault_status = exit_status;
  }
}

int exit_status_of(int process_result) {
  switch (process_result) {
    case k_process_done:
      return g_fault_status;
    case k_process_no_work_dir:
      return k_exit_work_dir;
    default:
      return k_exit_list;
  }
}
