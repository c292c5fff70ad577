/*
 * Turns the run's counters and last logged problem into the closing words of each upload's line
 * and the final output of the process. run_summary_arm sets the baseline, report_upload then
 * compares the shared counters with it once per upload, and finish_run_output prints the result.
 * The armed flag lets the closing line appear only once, and only after arming.
 */
#include "tavrod/run/run_summary.h"

#include <cstdio>
#include <string>

#include "tavrod/config/config.h"
#include "tavrod/config/read_config.h"
#include "tavrod/console/log.h"
#include "tavrod/console/plain_report.h"
#include "tavrod/console/run_stats.h"
#include "tavrod/console/status_screen.h"
#include "tavrod/dos/exit_output.h"
#include "tavrod/dos/path_text.h"
#include "tavrod/run/exit_status.h"
#include "tavrod/run/run_options.h"

namespace {

bool g_armed = false;
// The value of viruses_found when the previous upload was reported, or when the run was armed.
int g_viruses_seen = 0;

std::string area_dir(const std::string& list) {
  dos::PathParts parts = dos::split_path(list);
  return parts.drive + parts.dir;
}

/// A rejected upload goes to its area, or is deleted when none is set.
std::string filed_in(const std::string& area) {
  return area.empty() ? "deleted" : "moved to " + area_dir(area);
}

}  // namespace

void report_upload(UploadOutcome outcome) {
  // viruses_found is a running total, so a change marks this upload as infected: with 2 seen
  // before and 3 now, a rejection is filed under InfectedArea instead of BadArcArea. Every upload
  // must be reported, or its finds would count against the next one.
  bool infected = g_run_stats.viruses_found != g_viruses_seen;
  g_viruses_seen = g_run_stats.viruses_found;
  // Taken before the log forgets it, and forgotten for every outcome, so that a later kept upload
  // cannot show this one's reason.
  std::string why = log_last_problem();
  log_forget_problem();
  std::string where;
  switch (outcome) {
    case UploadOutcome::accepted:
      ++g_run_stats.accepted;
      where = g_config.ProcessMode == 1 ? "stays, now visible" : "moved to " + area_dir(g_config.MoveArea);
      break;
    case UploadOutcome::rejected:
      where = filed_in(infected ? g_config.InfectedArea : g_config.BadArcArea);
      break;
    case UploadOutcome::kept:
    // An aborted upload counts as kept too.
    case UploadOutcome::aborted:
      ++g_run_stats.kept;
      where = why.empty() ? "kept" : "kept: " + why;
      break;
  }
  plain_where(where);
}

void run_summary_arm() {
  g_armed = true;
  g_viruses_seen = g_run_stats.viruses_found;
  // A problem logged before the run began must not become the first upload's reason.
  log_forget_problem();
}

std::string run_summary_line(int status) {
  const RunStats& s = g_run_stats;
  char line[512];
  // A rejected upload adds to neither accepted nor kept in report_upload. snprintf cuts a line
  // longer than 511 characters and still terminates it.
  snprintf(line, sizeof line,
           "Uploads: %ld taken, %ld accepted, %ld kept, %d missing, %d bad, %d infected, "
           "%ld not filed. Exit status %d: %s.",
           s.files_processed, s.accepted, s.kept, s.missing_files, s.bad_archives,
           s.viruses_found, s.not_filed, status, exit_status_meaning(status));
  return line;
}

void finish_run_output(int status) {
  if (status == k_exit_config && !dos::standard_output_is_terminal()) {
    // What stopped the run, also where a cron job that drops standard
    // output looks.
    fputs(config_error_lines().c_str(), stderr);
  }
  if (g_armed && plain_report_on()) {
    end_activity_line();
    plain_status(run_summary_line(status));
    g_armed = false;
  } else if (g_armed && status != k_exit_ok && status != k_exit_config &&
             !log_last_error().empty()) {
    // The status screen is gone, and with it every "!" line: the reason a
    // run failed stays on the terminal below it.
    write_plain_line(stderr, "tavrod: exit status " + std::to_string(status) + " (" +
                                 exit_status_meaning(status) + "): " + log_last_error());
    g_armed = false;
  }
  if (g_run_options.quiet) {
    // Text still in stdio's buffer has to reach the held output before its fate is decided.
    fflush(stdout);
    dos::release_output(log_error_count() > 0 || status != k_exit_ok);
  }
}

// Every path returns a string literal, so the result is never null and stays valid for the whole
// process.
const char* exit_status_meaning(int status) {
  switch (status) {
    case k_exit_ok:
      return "done";
    case k_exit_break:
      return "stopped by a break (Ctrl-C, SIGTERM or SIGHUP) after the upload under way, the rest "
             "of the list as it was";
    case k_exit_config:
      return "configuration error";
    case k_exit_list:
      return "a list could not be opened, written or replaced";
    case k_exit_work_dir:
      return "the work directory could not be made or could not take an upload";
    case k_exit_usage:
      return "usage shown";
    case k_exit_not_filed:
      return "an upload could not be filed and stays in the upload area";
    case k_exit_archive_step:
      return "an archiver step could not rename an upload back or return to the current directory";
    case k_exit_abort:
      return "aborted, the virus scanner, the image utility or an unpacker could not be run";
    default:
      return "unknown";
  }
}
