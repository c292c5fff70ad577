#include "tavrod/lists/list_update.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "tavrod/console/log.h"
#include "tavrod/dos/file_ops.h"
#include "tavrod/dos/file_owner.h"
#include "tavrod/dos/host_dirs.h"
#include "tavrod/dos/path_text.h"
#include "tavrod/files/own_file.h"
#include "tavrod/files/run_record.h"
#include "tavrod/lists/file_moves.h"
#include "tavrod/lists/shared_open.h"

namespace {

/// Text to put in front of an appended entry so that it starts a line of
/// its own, and where the list ends (`*end`). A Ctrl-Z that ends the list
/// is dropped first: behind an entry it would be an ordinary character of
/// the list. False on a file error.
bool prepare_append(dos::File* list, std::string* prefix, off_t* end) {
  prefix->clear();
  for (;;) {
    off_t size = list->size();
    *end = size;
    if (size <= 0) {
      return size == 0;
    }
    if (!list->seek(size - 1)) {
      return false;
    }
    int c = list->get_byte();
    if (c >= 0) {
      if (c != '\n') {
        *prefix = "\n";
      }
      return true;
    }
    if (list->error() || !list->seek(size - 1) || !list->truncate_here()) {
      return false;
    }
  }
}

/// Copies the physical line that begins with `chunk` (however long it is)
/// and ends it with a line end if the file ended first.
bool copy_whole_line(dos::File* list, dos::File* temp, std::string* chunk) {
  temp->write_text(*chunk);
  while (chunk->back() != '\n') {
    if (!list->read_line(chunk)) {
      temp->write_text("\n");
      return !list->error();
    }
    temp->write_text(*chunk);
  }
  return true;
}

/// Copies the leading comment and empty lines and stops in front of the
/// first other line. Blanks in front count for nothing, as when the list
/// is read: an indented comment or a line of blanks is header too. So is a
/// description line above the first entry: it belongs to no entry, and
/// below a new one it would become that upload's description.
bool copy_header(dos::File* list, dos::File* temp) {
  std::string chunk;
  for (;;) {
    off_t mark = list->tell();
    if (!list->read_line(&chunk)) {
      return !list->error();
    }
    size_t first = chunk.find_first_not_of(" \t");
    char c = first == std::string::npos ? '\n' : chunk[first];
    bool description = c == '!' || (c == '*' && first + 1 < chunk.size() && chunk[first + 1] == '!');
    if (c != ';' && c != '\n' && !description) {
      return list->seek(mark);
    }
    if (!copy_whole_line(list, temp, &chunk)) {
      return false;
    }
  }
}

bool copy_rest(dos::File* list, dos::File* temp) {
  std::vector<char> block(64 * 1024);
  size_t n;
  while ((n = list->read(block.data(), block.size())) > 0) {
    if (!temp->write(block.data(), n)) {
      return false;
    }
  }
  return !list->error();
}

/// A write that fails half way (a full disk) is cut off again, so that the
/// list never ends in part of an entry whose upload went back.
bool append_entry(ListUpdate* update) {
  dos::File* list = update->list.get();
  std::string prefix;
  off_t end = -1;
  bool ok = prepare_append(list, &prefix, &end);
  ok = ok && end >= 0 && list->write_text(prefix + update->text) && list->flush();
  int err = ok ? 0 : errno;
  if (!ok && end >= 0 && list->seek(end)) {
    list->truncate_here();
  }
  if (!list->close() && ok) {
    ok = false;
    err = errno;
  }
  update->list.reset();
  if (!ok) {
    // Opened, but the entry could not be written (a full disk): the reason
    // tells the sysop what to mend.
    log_printf(0, "! Unable to write to {%s}. (%s)\n", update->list_path.c_str(),
               err != 0 ? strerror(err) : "write failed");
  }
  return ok;
}

/// The new list, with the entry below the old one's header, written beside
/// it and flushed to disk.
bool write_new_list(ListUpdate* update) {
  dos::File* list = update->list.get();
  dos::File* temp = update->temp.get();
  bool ok = copy_header(list, temp) && temp->write_text(update->text) && copy_rest(list, temp) &&
            temp->sync();
  if (!ok) {
    log_printf(0, "! Unable to open {$TAVROD$.!2!} for writing. (%s)\n", strerror(errno));
    list_update_abandon(update);
  }
  return ok;
}

/// The new list replaces the old by a rename; the old one stays locked
/// until then and is never deleted first.
bool insert_entry(ListUpdate* update) {
  if (dos::rename_file(update->temp_path, update->list_path) == 0) {
    run_record_gone(update->temp_path);
    update->temp.reset();
    update->list.reset();
    return true;
  }
  // The new list stays locked while it is copied into place.
  if (move_file(update->list_path, update->temp_path, SourceLock::held) != 0) {
    log_printf(0, "! Unable to rename/copy {$TAVROD$.!2!} to {%s}\n", update->list_path.c_str());
    list_update_abandon(update);
    return false;
  }
  run_record_gone(update->temp_path);
  update->temp.reset();
  update->list.reset();
  return true;
}

/// A list that the open made takes the area's mode and group.
std::unique_ptr<dos::File> open_for_append(const std::string& list_path, int* err = nullptr) {
  std::unique_ptr<dos::File> list = open_shared(list_path, "a+t", dos::k_share_deny_all, err);
  if (list && list->created()) {
    dos::adopt_area_defaults(list.get(), list_path);
  }
  return list;
}

/// The open refused a link, as it refuses to write through one.
bool refused_link(const std::string& list_path, int err) {
  if (err != ELOOP) {
    return false;
  }
  log_printf(0, "! {%s} is a symbolic link: Tavrod writes no list through a link\n",
             list_path.c_str());
  return true;
}

bool open_head_update(const std::string& list_path, ListUpdate* update) {
  int err = 0;
  update->list = open_shared(list_path, "rt", dos::k_share_deny_all, &err);
  if (!update->list && err == ENOENT) {
    update->list = open_for_append(list_path, &err);
  }
  if (!update->list && refused_link(list_path, err)) {
    return false;
  }
  if (!update->list) {
    log_printf(0, "! Unable to open {%s} for reading. (%s)\n", list_path.c_str(),
               open_failure_text(err).c_str());
    return false;
  }
  update->list->set_ctrl_z(dos::CtrlZ::LastByteOnly);
  dos::PathParts parts = dos::split_path(list_path);
  update->temp_path = parts.drive + parts.dir + k_head_temp;
  err = 0;
  update->temp = own_file_create(update->temp_path, "wt", dos::k_share_deny_all, &err);
  if (update->temp) {
    dos::adopt_mode_and_owner(update->temp.get(), list_path);
  }
  if (!update->temp) {
    if (err == EEXIST) {
      // Never ours to remove: the sysop must see which one it is.
      log_printf(0, "! {%s} is in the way: no run from this directory made it (a run killed in "
                    "another, for another configuration, may have: its next run clears it away)\n",
                 dos::absolute_host(update->temp_path).c_str());
    } else {
      log_printf(0, "! Unable to open {$TAVROD$.!2!} for writing. (%s)\n", strerror(err));
    }
    update->list.reset();
    return false;
  }
  return write_new_list(update);
}

}  // namespace

bool list_update_begin(const std::string& list_path, bool at_head, const std::string& text,
                       ListUpdate* update) {
  update->list_path = list_path;
  update->at_head = at_head;
  update->text = text;
  if (at_head) {
    return open_head_update(list_path, update);
  }
  int err = 0;
  update->list = open_for_append(list_path, &err);
  if (!update->list && refused_link(list_path, err)) {
    return false;
  }
  if (!update->list) {
    log_printf(0, "! Unable to open {%s} for appending. (%s)\n", list_path.c_str(),
               open_failure_text(err).c_str());
    return false;
  }
  update->list->set_ctrl_z(dos::CtrlZ::LastByteOnly);
  return true;
}

bool list_update_finish(ListUpdate* update) {
  return update->at_head ? insert_entry(update) : append_entry(update);
}

void list_update_abandon(ListUpdate* update) {
  own_file_remove(&update->temp, update->temp_path);
  update->list.reset();
}
