#include "tavrod/run/process_uploads.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "tavrod/config/config.h"
#include "tavrod/config/remap.h"
#include "tavrod/console/log.h"
#include "tavrod/console/run_stats.h"
#include "tavrod/console/status_screen.h"
#include "tavrod/dos/file.h"
#include "tavrod/dos/file_ops.h"
#include "tavrod/dos/path_text.h"
#include "tavrod/lists/file_moves.h"
#include "tavrod/lists/list_entry.h"
#include "tavrod/lists/move_journal.h"
#include "tavrod/lists/shared_open.h"
#include "tavrod/lists/sort.h"
#include "tavrod/run/exit_status.h"
#include "tavrod/files/file_helpers.h"
#include "tavrod/run/process_upload.h"
#include "tavrod/run/repack_journal.h"
#include "tavrod/run/run_state.h"
#include "tavrod/run/stale_files.h"

namespace {

const char* const k_temp_list = "$TAVROD$.TMP";

/// One walk: the two lists and the reused entry record.
struct Walk {
  std::unique_ptr<dos::File> in;
  std::unique_ptr<dos::File> out;
  ListEntry* entry = nullptr;
  std::string upload_dir;
};

void write_entry(Walk* w) {
  list_entry_write(w->entry, w->out.get());
  list_entry_clear(w->entry);
}

void strip_entry_path(ListEntry* entry, const std::string& list_form_path) {
  if (g_config.StripPath) {
    entry->path = strip_path(list_form_path);
  }
}

/// Creates the work directory; false (after the log line) when it cannot
/// be made, whatever the reason (a missing parent, a read-only or full
/// disk). One left over by a run that was killed is emptied first, so that
/// nothing of another upload is scanned, imported or repacked with this one.
bool make_work_dir() {
  int err = dos::make_dir(g_config.WorkPath);
  if (err == EEXIST && dos::is_directory(g_config.WorkPath)) {
    // Emptied, and made again where it could be removed; one that stays (a
    // mount point, a read-only one) is used as it is.
    remove_tree(g_config.WorkPrefix);
    err = dos::make_dir(g_config.WorkPath);
    if (err == EEXIST && dos::is_directory(g_config.WorkPath)) {
      err = 0;
    }
  }
  if (err == 0) {
    return true;
  }
  log_printf(0, "! Unable to create workpath {%s}\n", g_config.WorkPath.c_str());
  return false;
}

/// The new list holds everything so far before the next upload moves: one
/// that cannot be written (a full or failing disk) stops the run while the
/// old list still tells the truth.
bool temp_list_written(Walk* w) {
  if (!w->out->error() && w->out->flush()) {
    return true;
  }
  log_printf(0, "! Unable to write {%s}\n", k_temp_list);
  return false;
}

void discard_temp_list(Walk* w) {
  if (w->out) {
    temp_list_path.clear();
  }
  dos::remove_held(&w->out, k_temp_list);
}

void stop_after_break(Walk* w) {
  w->in.reset();
  discard_temp_list(w);
  repack_journal_undo();
  list_entry_clear(w->entry);
  list_entry_free(w->entry);
  if (abort_requested) {
    log_printf(0, "! Aborting..\n");
    exit(k_exit_abort);
  }
  log_printf(0, "! Break detected\n");
  exit(k_exit_break);
}

void handle_upload(Walk* w, const std::string& move_list) {
  ListEntry* entry = w->entry;
  std::string path = *entry->path;
  std::string list_form_path, local_path;
  if (path.find('\\') == std::string::npos && path.find('/') == std::string::npos) {
    list_form_path = w->upload_dir + path;
    local_path = list_form_path;
  } else {
    list_form_path = path;
    local_path = path;
    remap_drive(local_path, false);
  }
  entry->path = list_form_path;

  if (dos::equal_no_case(local_path, g_config.UploadArea)) {
    strip_entry_path(entry, list_form_path);
    write_entry(w);
    return;
  }

  bool invisible = g_config.ProcessMode == 1;
  size_t repacks = repack_journal_mark();
  UploadOutcome outcome = process_upload(entry, list_form_path, local_path);
  if (outcome == UploadOutcome::accepted && !invisible) {
    std::string before = *entry->path;
    if (move_upload(move_list, entry) != 0) {
      // The upload could not be moved: it stays, and so does its entry.
      entry->path = before;
      outcome = UploadOutcome::kept;
      note_fault(k_exit_not_filed);
    } else {
      // Listed in its new form in the destination area.
      repack_journal_commit(repacks);
    }
  } else if (outcome == UploadOutcome::accepted) {
    entry->marked = 0;
    strip_entry_path(entry, list_form_path);
    list_entry_write(entry, w->out.get());
  }
  if (outcome == UploadOutcome::kept) {
    if (invisible) {
      entry->marked = 1;
    }
    strip_entry_path(entry, list_form_path);
    list_entry_write(entry, w->out.get());
  }
}

/// k_process_done at the end of the list, or the reason the walk stopped.
int walk_list(Walk* w, const std::string& move_list) {
  for (;;) {
    off_t start = w->in->tell();
    int result = list_entry_read(w->entry, w->in.get());
    if (result == -1) {
      return k_process_done;
    }
    if (result == 1) {
      write_entry(w);
      continue;
    }
    if (result == 2) {
      list_entry_clear(w->entry);
      continue;
    }
    if (result == 3) {
      // A line that is no entry goes to the new list as it was read.
      w->out->write_text(malformed_line_text(w->in.get(), start));
      list_entry_clear(w->entry);
      continue;
    }
    if (g_config.ProcessMode == 1 && !w->entry->marked) {
      write_entry(w);
      continue;
    }
    if (!temp_list_written(w)) {
      list_entry_clear(w->entry);
      return k_process_list_unwritten;
    }
    ++g_run_stats.files_processed;
    if (!make_work_dir()) {
      list_entry_clear(w->entry);
      return k_process_no_work_dir;
    }
    handle_upload(w, move_list);
    remove_tree(g_config.WorkPrefix);
    show_statistics();
    end_activity_line();
    list_entry_clear(w->entry);
    if (break_requested.load()) {
      stop_after_break(w);
    }
  }
}

/// Puts `replacement`, which this run holds locked, in the place of
/// `list`. On failure the replacement holds the only copy of the entries
/// and must outlive the run.
bool replace_list(const std::string& list, std::string* recorded) {
  if (move_file(list, *recorded, SourceLock::held) == 0) {
    recorded->clear();
    return true;
  }
  log_printf(0, "! Unable to rename/copy {%s} to {%s}.\n", recorded->c_str(), list.c_str());
  recorded->clear();
  return false;
}

/// Sorts the list, which stays locked while it is sorted and replaced:
/// `held` is its lock when the run holds it already.
int sort_step(const std::string& list, std::unique_ptr<dos::File> held) {
  static const char* const messages[] = {
      "Sorting Directory..", "Checking Directory for Duplicate Entries..",
      "Sorting Directory and Checking for Duplicate Entries.."};
  screen_printf(3, "%s", messages[g_config.SortMode]);
  // The output is locked before it is recorded for clean-up.
  if (!held) {
    held = open_shared(list, "rt", dos::k_share_deny_all);
  }
  std::unique_ptr<dos::File> output;
  if (held) {
    output = open_shared(k_sort_list, "wt", dos::k_share_deny_all);
  }
  if (!held || !output) {
    log_printf(0, "! Unable to sort {%s} (error %d)\n", list.c_str(), held ? 2 : 1);
    return k_process_done;
  }
  sort_temp_path = k_sort_list;
  int result = sort_file_list(list, k_sort_list, g_config.SortMode);
  if (result != 0) {
    log_printf(0, "! Unable to sort {%s} (error %d)\n", list.c_str(), result);
    dos::remove_held(&output, k_sort_list);
    sort_temp_path.clear();
    return k_process_done;
  }
  return replace_list(list, &sort_temp_path) ? k_process_done : k_process_replace_failed;
}

}  // namespace

int process_uploads(const std::string& upload_list, const std::string& move_list) {
  Walk w;
  w.entry = list_entry_new();
  dos::PathParts parts = dos::split_path(upload_list);
  w.upload_dir = parts.drive + parts.dir;
  if (!w.upload_dir.empty()) {
    w.upload_dir[0] = dos::lower_char(w.upload_dir[0]);
  }
  w.in = open_shared(upload_list, "rt", dos::k_share_deny_all);
  if (!w.in) {
    log_printf(0, "! Unable to open {%s}\n", upload_list.c_str());
    list_entry_free(w.entry);
    return k_process_list_unopened;
  }
  w.in->set_ctrl_z(dos::CtrlZ::LastByteOnly);
  w.out = open_shared(k_temp_list, "wt", dos::k_share_deny_all);
  if (!w.out) {
    log_printf(0, "! Unable to open {%s}\n", k_temp_list);
    list_entry_free(w.entry);
    return k_process_list_unopened;
  }
  temp_list_path = k_temp_list;
  remove_stale_files();

  int walked = walk_list(&w, move_list);
  list_entry_free(w.entry);
  if (walked != k_process_done) {
    discard_temp_list(&w);
    return walked;
  }

  // The new list is on disk before it replaces the old one, and both stay
  // locked until the new one is in its place.
  if (!w.out->sync() || w.out->error()) {
    // An incomplete new list must not replace the old one.
    log_printf(0, "! Unable to write {%s}\n", k_temp_list);
    discard_temp_list(&w);
    return k_process_list_unwritten;
  }
  bool replaced = replace_list(upload_list, &temp_list_path);
  w.in.reset();
  if (!replaced) {
    return k_process_replace_failed;
  }
  repack_journal_commit_all();
  move_journal_close();
  // Renamed into place, the temporary list's lock is the new list's: a run
  // that waits for the list gets it only after the sort as well.
  std::unique_ptr<dos::File> held;
  if (dos::names_file(upload_list, *w.out)) {
    held = std::move(w.out);
  }
  w.out.reset();
  if (g_config.SortMode != -1) {
    return sort_step(upload_list, std::move(held));
  }
  return k_process_done;
}
