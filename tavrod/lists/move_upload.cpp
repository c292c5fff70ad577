#include <cstring>
#include <optional>

#include "tavrod/config/config.h"
#include "tavrod/config/remap.h"
#include "tavrod/console/log.h"
#include "tavrod/dos/file_ops.h"
#include "tavrod/dos/host_path.h"
#include "tavrod/dos/path_text.h"
#include "tavrod/lists/file_moves.h"
#include "tavrod/lists/list_update.h"
#include "tavrod/lists/move_journal.h"
#include "tavrod/lists/own_names.h"
#include "tavrod/files/file_helpers.h"

namespace {

/// Where the upload is and where it goes, each mapped once: a host path may
/// differ from another only in case and still name another file, so the
/// mapping decides whether they are one.
struct Locations {
  std::string old_host;
  std::string new_host;
  bool same = false;
  bool taken = false;  // something stands at the new location
};

Locations locate(const std::string& old_location, const std::string& new_location) {
  Locations l;
  bool mapped = dos::to_host(old_location, &l.old_host);
  l.taken = dos::link_type(new_location, &l.new_host) != dos::FileType::Missing;
  l.same = old_location == new_location || (mapped && l.old_host == l.new_host);
  return l;
}

/// Moves the upload, never over anything; false (after a log line) when it
/// is still where it was.
bool place_upload(const std::string& to, const std::string& from,
                  const MappedPaths* mapped = nullptr) {
  switch (try_move_file(to, from, SourceLock::take, Replace::never, mapped)) {
    case MoveResult::Done:
      return true;
    case MoveResult::SourceLeft:
      // Copied, but the upload cannot go from where it is (its directory is
      // read-only for us): it would stay there unlisted and be listed as
      // moved. The copy goes again, and the upload stays with its entry.
      log_printf(0, "! _move(): copy/delete routine failed on unlink()\n");
      log_printf(0, "! Unable to remove {%s}\n", from.c_str());
      if (dos::remove_file(to) == 0) {
        return false;
      }
      return true;  // both stay; the one at `to` is the one listed
    case MoveResult::NotMoved:
      break;
  }
  log_printf(0, "! Unable to copy {%s} to {%s}\n", from.c_str(), to.c_str());
  return false;
}

int remove_upload(const std::string& path) {
  log_printf(0, "%% Removing file: %s\n", path.c_str());
  return dos::remove_file(path) == 0 ? 0 : -1;
}

/// An upload may not take the place of anything, nor become a file that
/// Tavrod itself reads or writes. "" when it may go to `to`.
std::string why_not_there(const std::string& to, const std::string& from, const Locations& l) {
  std::string own = tavrod_file_at_host(l.new_host);
  if (!own.empty()) {
    return "{" + to + "} is " + own;
  }
  own = tavrod_file_at_host(l.old_host);
  if (!own.empty()) {
    return "{" + from + "} is " + own;
  }
  if (l.taken) {
    return "{" + to + "} exists already";
  }
  return "";
}

}  // namespace

int move_upload(const std::string& dest_list, ListEntry* entry) {
  const std::optional<std::string> saved_path = entry->path;
  std::string path = saved_path ? *saved_path : std::string();
  if (dest_list.empty()) {
    return remove_upload(path);
  }
  std::string old_location = path;
  remap_drive(old_location, false);
  dos::PathParts list_parts = dos::split_path(dest_list);
  dos::PathParts file_parts = dos::split_path(path);
  std::string new_location = list_parts.drive + list_parts.dir + file_parts.name + file_parts.ext;
  std::string list_form = new_location;
  remap_drive(list_form, true);
  std::string bare = strip_path(list_form);
  if (g_config.StripPath && bare_name_reads_back(bare)) {
    list_form = bare;
  }

  Locations where = locate(old_location, new_location);
  bool same = where.same;
  std::string why = same ? tavrod_file_at_host(where.old_host)
                         : why_not_there(new_location, old_location, where);
  if (!why.empty()) {
    log_printf(0, "! %s: %s is not moved there\n", why.c_str(), old_location.c_str());
    return -1;
  }

  // The list is had, and the new one written, before the upload moves: a
  // list that cannot be had leaves the upload where it is.
  entry->path = list_form;
  std::string text = list_entry_text(entry);
  ListUpdate update;
  if (!list_update_begin(dest_list, g_config.MoveAreaAtBegin, text, &update)) {
    entry->path = saved_path;
    return -1;
  }
  bool moved = false;
  if (!same) {
    log_printf(0, "%% Moving file %s to %s\n", old_location.c_str(), new_location.c_str());
    // Recorded first, so that the run after a killed one can finish it.
    bool recorded =
        move_journal_begin(old_location, new_location, dest_list, g_config.MoveAreaAtBegin, text,
                           !where.taken);
    if (!recorded) {
      log_printf(0, "! Unable to open {$TAVROD$.MOV} for writing. (%s)\n",
                 strerror(move_journal_error()));
    }
    MappedPaths mapped = {where.old_host, where.new_host};
    if (!recorded || !place_upload(new_location, old_location, &mapped)) {
      list_update_abandon(&update);
      entry->path = saved_path;
      return -1;
    }
    moved = true;
  }
  if (!list_update_finish(&update)) {
    // No list may name a file that is not there: the upload goes back.
    entry->path = saved_path;
    if (moved) {
      place_upload(old_location, new_location);
    }
    return -1;
  }
  return 0;
}
