#include "tavrod/run/process_uploads.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>

#include "tavrod/config/config.h"
#include "tavrod/config/remap.h"
#include "tavrod/console/log.h"
#include "tavrod/console/run_stats.h"
#include "tavrod/console/status_screen.h"
#include "tavrod/dos/child_process.h"
#include "tavrod/dos/file.h"
#include "tavrod/dos/file_owner.h"
#include "tavrod/dos/file_ops.h"
#include "tavrod/dos/host_dirs.h"
#include "tavrod/dos/host_path.h"
#include "tavrod/dos/path_text.h"
#include "tavrod/files/file_helpers.h"
#include "tavrod/files/own_file.h"
#include "tavrod/files/run_record.h"
#include "tavrod/lists/file_moves.h"
#include "tavrod/lists/list_entry.h"
#include "tavrod/lists/list_scan.h"
#include "tavrod/lists/move_journal.h"
#include "tavrod/lists/shared_open.h"
#include "tavrod/lists/sort.h"
#include "tavrod/run/exit_status.h"
#include "tavrod/run/process_upload.h"
#include "tavrod/run/repack_journal.h"
#include "tavrod/run/run_state.h"
#include "tavrod/run/run_summary.h"
#include "tavrod/run/stale_files.h"
#include "tavrod/run/upload_place.h"
#include "tavrod/run/work_dir.h"

namespace {

/// One walk: the two lists, the reused entry record, and where the walk
/// stands in the upload list.
struct Walk {
  std::unique_ptr<dos::File> in;
  std::unique_ptr<dos::File> out;
  ListEntry* entry = nullptr;
  std::string upload_list;
  std::string upload_dir;
  /// The list's length when the walk began: what a BBS appends later is
  /// carried into the new list as it is, never taken for half an entry.
  off_t walk_end = 0;
  /// Uploads that a killed run filed elsewhere (host paths), with the
  /// identity of the file that was filed, "" where it is not known.
  std::map<std::string, std::string> filed;
  /// The keys of the entries copied into the new list, for its sort.
  SortNotes notes;
  bool noting = false;
  /// The item read last was an entry (or a line beyond what it holds).
  bool after_entry = false;
};

void write_entry(Walk* w) {
  list_entry_write(w->entry, w->out.get());
  list_entry_clear(w->entry);
}

/// The lines of the entry just read, from `start` on, into the new list as
/// they were.
void write_as_read(Walk* w, off_t start) {
  copy_bytes(*w->in, start, w->in->tell(), w->out.get());
  list_entry_clear(w->entry);
}

/// With STRIPPATH the upload list gets the bare name, which the next run
/// reads as a file of the upload area: an entry for a file elsewhere (a
/// subdirectory, another area) keeps its path, or it would name another
/// file, or none; so does one whose bare name would not read as an entry.
void strip_entry_path(const Walk& w, ListEntry* entry, const std::string& list_form_path) {
  if (!g_config.StripPath) {
    return;
  }
  std::string bare = strip_path(list_form_path);
  if (bare_name_reads_back(bare) && dos::absolute_host(upload_local_path(bare, w.upload_dir)) ==
      dos::absolute_host(upload_local_path(list_form_path, w.upload_dir))) {
    entry->path = bare;
  }
}

/// The new list holds everything so far before the next upload moves: one
/// that cannot be written (a full or failing disk) stops the run while the
/// old list still tells the truth.
/// Where the new list is and why it could not be written: its directory
/// is what the sysop must mend.
void say_temp_list_unwritten(const dos::File& out) {
  log_printf(0, "! Unable to write {%s} (%s): %s\n", k_temp_list, temp_list_path.c_str(),
             strerror(out.error_code() != 0 ? out.error_code() : EIO));
}

bool temp_list_written(Walk* w) {
  if (!w->out->error() && w->out->flush()) {
    return true;
  }
  say_temp_list_unwritten(*w->out);
  return false;
}

void discard_temp_list(Walk* w) {
  std::string temp = temp_list_path;
  temp_list_path.clear();
  own_file_remove(&w->out, temp);
}

/// Bytes that a BBS appended to `old` (the list just replaced, from
/// `copied_to` on) after they were carried: they follow in `now`, the
/// file that has taken its name.
void carry_late_appends(dos::File* old, off_t copied_to, dos::File* now) {
  if (old->size() > copied_to && now->seek_end() && copy_bytes(*old, copied_to, -1, now) > 0) {
    now->sync();
  }
}

/// Puts `replacement`, which this run holds locked, in the place of
/// `list`. On failure the replacement holds the only copy of the entries
/// and must outlive the run.
bool replace_list(const std::string& list, std::string* recorded) {
  if (move_file(list, *recorded, SourceLock::held) == 0) {
    run_record_gone(*recorded);
    recorded->clear();
    return true;
  }
  log_printf(0, "! Unable to rename/copy {%s} to {%s}.\n", recorded->c_str(), list.c_str());
  recorded->clear();
  // The old list stays whole; the record lets the next run clear this away
  // instead of refusing it as a file no run of Tavrod made.
  run_record_keep();
  return false;
}

/// The rest of the upload list from `from` on goes into the new list as it
/// is, and the new list takes the old one's place: the list never names an
/// upload that this run has filed elsewhere. k_process_done, or why not.
int finish_list(Walk* w, off_t from) {
  long long carried = copy_bytes(*w->in, from, -1, w->out.get());
  if (carried < 0 || !w->out->sync() || w->out->error()) {
    // An incomplete new list must not replace the old one.
    say_temp_list_unwritten(*w->out);
    discard_temp_list(w);
    return k_process_list_unwritten;
  }
  off_t copied_to = from + static_cast<off_t>(carried);
  dos::adopt_mode_and_owner(w->out.get(), w->upload_list);
  if (!replace_list(w->upload_list, &temp_list_path)) {
    return k_process_replace_failed;
  }
  run_record_listed(w->upload_list);
  // Renamed into place, the temporary list is the list: bytes that a BBS
  // appended to the old one at the last moment follow it there.
  if (dos::names_file(w->upload_list, *w->out)) {
    carry_late_appends(w->in.get(), copied_to, w->out.get());
  }
  return k_process_done;
}

/// Ends the run as a break does, once the new list is in place.
[[noreturn]] void stop_after_list() {
  if (abort_requested) {
    log_printf(0, "! Aborting..\n");
    exit(k_exit_abort);
  }
  log_printf(0, "! Break detected\n");
  exit(k_exit_break);
}

[[noreturn]] void stop_after_break(Walk* w) {
  int finished = finish_list(w, w->in->tell());
  w->in.reset();
  w->out.reset();
  if (finished == k_process_done) {
    repack_journal_commit_all();
  } else {
    repack_journal_undo();
  }
  move_journal_close();
  list_entry_clear(w->entry);
  list_entry_free(w->entry);
  stop_after_list();
}

void handle_upload(Walk* w, const std::string& move_list, const UploadPlace& place, off_t start) {
  ListEntry* entry = w->entry;
  std::string list_form_path = place.list_form;
  std::string local_path = place.local;
  entry->path = list_form_path;

  bool invisible = g_config.ProcessMode == 1;
  size_t repacks = repack_journal_mark();
  UploadOutcome outcome = process_upload(entry, list_form_path, local_path);
  if (outcome == UploadOutcome::accepted && !invisible) {
    std::string before = *entry->path;
    // Recorded first, under the name the list gives it: a run killed once
    // it has moved leaves its entry to be dropped by the next run.
    if (!run_record_filed(place.host, true)) {
      run_record_intact();
      outcome = UploadOutcome::kept;
    } else if (move_upload(move_list, entry) != 0) {
      // The upload could not be moved: it stays, and so does its entry.
      entry->path = before;
      outcome = UploadOutcome::kept;
      note_fault(k_exit_not_filed);
      ++g_run_stats.not_filed;
    } else {
      // A form repacked under another name is what moved, and the old one
      // may stay (a self-extracting upload's does): recorded once it has
      // moved, as a killed run's undone repack takes the new form away.
      if (local_path != place.local) {
        run_record_filed(local_path);
      }
      // Listed in its new form in the destination area.
      repack_journal_commit(repacks);
    }
  } else if (outcome == UploadOutcome::accepted) {
    entry->marked = 0;
    strip_entry_path(*w, entry, list_form_path);
    list_entry_write(entry, w->out.get());
  }
  if (outcome == UploadOutcome::kept) {
    if (invisible) {
      entry->marked = 1;
    }
    strip_entry_path(*w, entry, list_form_path);
    list_entry_write(entry, w->out.get());
  }
  if (outcome == UploadOutcome::aborted) {
    // The upload stays where it is, so its entry stays as it was.
    copy_bytes(*w->in, start, w->in->tell(), w->out.get());
  }
  report_upload(outcome);
}

/// The file of identity `filed` stands under the upload's name in one of
/// the areas an upload is filed into (moved there: a copy across file
/// systems is another file, and its entry then stays).
bool filed_into_an_area(const std::string& host, const std::string& filed) {
  const std::string name = host.substr(host.rfind('/') + 1);
  for (const std::string* list : {&g_config.MoveArea, &g_config.BadArcArea, &g_config.InfectedArea}) {
    if (list->empty()) {
      continue;
    }
    std::string dir = dos::absolute_host(*list);
    dos::Identity there = dos::identity_of(dir.substr(0, dir.rfind('/') + 1) + name);
    if (there.type == dos::FileType::Regular && filed_identity_text(there.dev, there.ino) == filed) {
      return true;
    }
  }
  return false;
}

/// An upload the earlier run recorded as filed is gone from its place, or
/// its repacked form, which was filed too, is (an old form that a repack
/// keeps, a self-extracting one, stays behind).
bool filed_by_earlier_run(const Walk& w, const UploadPlace& place) {
  dos::Identity now = dos::identity_of(place.host);
  if (now.type == dos::FileType::Missing) {
    return true;
  }
  // Another file stands there now: the entry is the filed one's when that
  // one is where the run filed it (a new upload took its name since), not
  // when it never left (a new upload replaced it before it could go).
  const std::string& filed = w.filed.at(place.host);
  if (!filed.empty() && filed != filed_identity_text(now.dev, now.ino)) {
    return filed_into_an_area(place.host, filed);
  }
  if (!g_config.RepackEnabled) {
    return false;
  }
  std::string target = repack_target(place.list_form);
  return w.filed.count(dos::absolute_host(target)) != 0 &&
         dos::link_type(target) == dos::FileType::Missing;
}

/// An entry that is taken into processing: k_process_done, or the reason
/// the walk stops (the entry is then still to be written).
int take_entry(Walk* w, const std::string& move_list, off_t start) {
  if (!run_record_intact()) {
    return k_process_record_unwritten;
  }
  // Every look at the upload while it is processed starts from one mapping.
  dos::keep_mapping(upload_local_path(*w->entry->path, w->upload_dir));
  UploadPlace place = place_of_upload(*w->entry->path, w->upload_dir);
  if (w->filed.count(place.host) != 0 && filed_by_earlier_run(*w, place)) {
    // A killed run, or one whose new list could not take the old one's
    // place, filed it elsewhere and could not drop its entry.
    log_printf(0, "? Dropped the entry of %s: an earlier run had filed it\n",
               place.local.c_str());
    // Once: a later entry of that name is a new upload's.
    w->filed.erase(place.host);
    list_entry_clear(w->entry);
    return k_process_done;
  }
  ++g_run_stats.files_processed;
  // The entry names the upload list itself; a twin of another case is
  // another file on Linux, and an upload like any other.
  if (dos::equal_no_case(place.local, g_config.UploadArea) && dos::names_file(place.local, *w->in)) {
    screen_printf(1, "\r\n%-12s [list]", w->entry->name);
    report_upload(UploadOutcome::kept);
    end_activity_line();
    w->entry->path = place.list_form;
    strip_entry_path(*w, w->entry, place.list_form);
    write_entry(w);
    return k_process_done;
  }
  std::string refused = upload_refused(place);
  if (!refused.empty()) {
    // A line of its own, with the name, as every upload gets.
    screen_printf(1, "\r\n%-12s [refused]", w->entry->name);
    log_printf(0, "! %s: %s is not processed\n", refused.c_str(), place.local.c_str());
    report_upload(UploadOutcome::kept);
    end_activity_line();
    write_as_read(w, start);
    return k_process_done;
  }
  if (!temp_list_written(w)) {
    return k_process_list_unwritten;
  }
  if (!work_dir_make()) {
    return k_process_no_work_dir;
  }
  handle_upload(w, move_list, place, start);
  dos::forget_kept_mapping();
  bool cleared = work_dir_clear();
  show_statistics();
  end_activity_line();
  list_entry_clear(w->entry);
  if (!cleared) {
    note_fault(k_exit_work_dir);
    return k_process_work_dir_stuck;
  }
  if (break_requested.load()) {
    stop_after_break(w);
  }
  return k_process_done;
}

/// Walks the list up to where it ended when the walk began. Returns
/// k_process_done with `*rest` where the lines to carry as they are begin,
/// or the reason the walk stopped with `*rest` where the lines still to be
/// written begin.
int walk_list(Walk* w, const std::string& move_list, off_t* rest) {
  for (;;) {
    off_t start = w->in->tell();
    *rest = start;
    if (start >= w->walk_end) {
      return k_process_done;
    }
    int result = list_entry_scan(w->entry, w->in.get());
    if (result == -1) {
      *rest = w->in->tell();
      return k_process_done;
    }
    bool after_entry = w->after_entry;
    w->after_entry = next_after_entry(result, after_entry);
    if (result != 0) {
      // A line that is no entry goes to the new list as it was read.
      if (stays_as_read(result, after_entry)) {
        list_entry_write_as_read(w->entry, w->in.get(), w->out.get());
      }
      list_entry_clear(w->entry);
      continue;
    }
    if (g_config.ProcessMode == 1 && !w->entry->marked) {
      off_t at = w->out->tell();
      list_entry_write_as_read(w->entry, w->in.get(), w->out.get());
      if (w->noting) {
        sort_note_entry(&w->notes, w->entry, *w->in, at);
      }
      list_entry_clear(w->entry);
      continue;
    }
    list_entry_complete(w->entry, w->in.get());
    int taken = take_entry(w, move_list, start);
    if (taken == k_process_work_dir_stuck) {
      *rest = w->in->tell();
      return taken;
    }
    if (taken != k_process_done) {
      list_entry_clear(w->entry);
      return taken;
    }
  }
}

/// Sorts the list, which stays locked while it is sorted and replaced:
/// `held` is its lock when the run holds it already, the file this run
/// wrote, with `notes` on its entries (or null).
int sort_step(const std::string& list, std::unique_ptr<dos::File> held, SortNotes* notes) {
  static const char* const messages[] = {
      "Sorting Directory..", "Checking Directory for Duplicate Entries..",
      "Sorting Directory and Checking for Duplicate Entries.."};
  screen_printf(3, "%s", messages[g_config.SortMode]);
  // The output is locked before it is recorded for clean-up.
  if (!held) {
    held = open_shared(list, "rt", dos::k_share_deny_all);
  }
  std::string output_path = dos::absolute_host(k_sort_list);
  std::unique_ptr<dos::File> output;
  if (held) {
    output = own_file_create(output_path, "wt", dos::k_share_deny_all);
  }
  if (!held || !output) {
    log_printf(0, "! Unable to sort {%s} (error %d)\n", list.c_str(), held ? 2 : 1);
    return k_process_done;
  }
  sort_temp_path = output_path;
  // The list as it is now, read past our lock (the lock may be a file
  // opened only for writing): what a BBS appends while it is sorted
  // follows the sorted list.
  std::unique_ptr<dos::File> reader = dos::open_file(list, "rb", dos::k_share_deny_none);
  off_t sorted_to = held->size();
  int mode = g_config.SortMode;
  int result = notes != nullptr
                   ? sort_written_list(list, *held, notes, output_path, mode, sorted_to)
                   : sort_file_list(list, output_path, mode, sorted_to);
  long long carried = -1;
  if (result == 0 && reader && output->seek_end()) {
    carried = copy_bytes(*reader, sorted_to, -1, output.get());
  }
  if (result != 0 || carried < 0 || !output->sync()) {
    log_printf(0, "! Unable to sort {%s} (error %d)\n", list.c_str(), result ? result : 2);
    own_file_remove(&output, output_path);
    sort_temp_path.clear();
    return k_process_done;
  }
  dos::adopt_mode_and_owner(output.get(), list);
  if (!replace_list(list, &sort_temp_path)) {
    return k_process_replace_failed;
  }
  if (dos::names_file(list, *output)) {
    carry_late_appends(reader.get(), sorted_to + static_cast<off_t>(carried), output.get());
  }
  return k_process_done;
}

/// The upload list as it is found: "" when it can be walked, else the
/// status to end with (after a log line). A list that does not exist yet is
/// a BBS without uploads: nothing to do.
int check_upload_list(const std::string& upload_list, bool* missing) {
  *missing = false;
  switch (dos::link_type(upload_list)) {
    case dos::FileType::Missing:
      *missing = true;
      return k_process_done;
    case dos::FileType::Symlink:
      log_printf(0, "! {%s} is a symbolic link: Tavrod rewrites no list through a link\n",
                 upload_list.c_str());
      return k_process_list_unopened;
    default:
      return k_process_done;
  }
}

/// Takes this run's record (under the LOCK rules, as a list), after the
/// killed run's that nobody holds has been read.
bool open_run_record(KilledRun* killed) {
  time_t first_refusal = 0;
  for (;;) {
    int err = 0;
    RecordOpen opened = run_record_open(killed, &err);
    if (opened == RecordOpen::opened) {
      return true;
    }
    if (opened == RecordOpen::failed) {
      log_printf(0, "! Unable to open {%s}: %s\n", k_run_record, strerror(err));
      return false;
    }
    if (opened == RecordOpen::in_the_way) {
      log_printf(0, "! {%s} is in the way: it is no record of Tavrod's; nothing was changed\n",
                 k_run_record);
      return false;
    }
    time_t now = time(nullptr);
    if (first_refusal == 0) {
      first_refusal = now;
    }
    if (g_config.LockOff || !g_config.LockWait || now - first_refusal > g_config.LockWaitSeconds) {
      log_printf(0, "! Unable to open {%s}: another run uses this directory\n", k_run_record);
      return false;
    }
    dos::sleep_seconds(1);
  }
}

/// Everything a walk needs before its first line: the run's record, what a
/// killed run left, the work directory and the temporary list.
int start_walk(Walk* w) {
  KilledRun killed;
  if (!open_run_record(&killed)) {
    return k_process_list_unopened;
  }
  for (const std::string& host : recover_killed_run(killed)) {
    auto id = killed.filed_identity.find(host);
    w->filed[host] = id == killed.filed_identity.end() ? "" : id->second;
  }
  std::string in_the_way = fixed_name_in_the_way();
  if (!in_the_way.empty()) {
    log_printf(0, "! {%s} is in the way: no run of Tavrod made it; nothing was changed\n",
               in_the_way.c_str());
    return k_process_list_unopened;
  }
  if (!work_dir_prepare()) {
    return k_process_no_work_dir;
  }
  std::string temp = dos::absolute_host(k_temp_list);
  w->out = own_file_create(temp, "wt", dos::k_share_deny_all);
  if (!w->out) {
    log_printf(0, "! Unable to open {%s}\n", k_temp_list);
    return k_process_list_unopened;
  }
  temp_list_path = temp;
  return k_process_done;
}

}  // namespace

int process_uploads(const std::string& upload_list, const std::string& move_list) {
  bool missing = false;
  int checked = check_upload_list(upload_list, &missing);
  if (missing || checked != k_process_done) {
    return checked;
  }
  work_dir_note_start();
  Walk w;
  w.upload_list = upload_list;
  w.upload_dir = upload_dir_of(upload_list);
  int err = 0;
  w.in = open_shared(upload_list, "rt", dos::k_share_deny_all, &err);
  if (!w.in) {
    log_printf(0, "! Unable to open {%s} for reading. (%s)\n", upload_list.c_str(),
               open_failure_text(err).c_str());
    return k_process_list_unopened;
  }
  w.in->set_ctrl_z(dos::CtrlZ::LastByteOnly);
  w.walk_end = w.in->size();
  int started = start_walk(&w);
  if (started != k_process_done) {
    return started;
  }

  w.entry = list_entry_new();
  // Only the Invisible walk copies entries as they stand; otherwise the sort
  // makes its keys from the list.
  w.noting = g_config.SortMode != -1 && g_config.ProcessMode == 1;
  if (w.noting) {
    sort_notes_start(&w.notes, w.walk_end);
  }
  off_t rest = 0;
  int walked = walk_list(&w, move_list, &rest);
  list_entry_free(w.entry);
  w.entry = nullptr;
  if (walked == k_process_list_unwritten) {
    discard_temp_list(&w);
    return walked;
  }
  // Whatever stopped the walk, the uploads filed so far leave the list.
  int finished = finish_list(&w, rest);
  w.in.reset();
  if (finished != k_process_done) {
    return finished;
  }
  repack_journal_commit_all();
  move_journal_close();
  if (walked != k_process_done) {
    return walked == k_process_work_dir_stuck ? k_process_no_work_dir : walked;
  }
  // Renamed into place, the temporary list's lock is the new list's: a run
  // that waits for the list gets it only after the sort as well.
  std::unique_ptr<dos::File> held;
  if (dos::names_file(upload_list, *w.out)) {
    held = std::move(w.out);
  }
  w.out.reset();
  // A break after the last upload: the list is in place, and not sorted.
  if (break_requested.load()) {
    stop_after_list();
  }
  if (g_config.SortMode != -1) {
    SortNotes* notes = held && w.noting ? &w.notes : nullptr;
    int sorted = sort_step(upload_list, std::move(held), notes);
    // One during the sort let it finish; it still ends the run as a break.
    if (break_requested.load()) {
      stop_after_list();
    }
    return sorted;
  }
  return k_process_done;
}
