#include "tavrod/run/exit_status.h"

#include "tavrod/run/process_uploads.h"

int exit_status_of(int process_result) {
  switch (process_result) {
    case k_process_done:
      return k_exit_ok;
    case k_process_no_work_dir:
      return k_exit_work_dir;
    default:
      return k_exit_list;
  }
}
