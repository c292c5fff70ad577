#include "tavrod/lists/move_journal.h"

#include <cerrno>

#include <cstdlib>
#include <memory>

#include "tavrod/console/log.h"
#include "tavrod/dos/file.h"
#include "tavrod/dos/file_ops.h"
#include "tavrod/dos/host_path.h"
#include "tavrod/files/own_file.h"
#include "tavrod/lists/file_moves.h"
#include "tavrod/lists/list_entry.h"
#include "tavrod/lists/list_update.h"

namespace {

std::unique_ptr<dos::File> g_journal;
int g_journal_error = 0;  // why the last move could not be recorded

// One record, a field a line: "MOVE n", the source, the target, the
// source's identity, the target's identity before the move ("-" for none),
// the list, "HEAD" or "END", the entry's n lines, and "DONE".
struct MoveRecord {
  std::string from;
  std::string to;
  std::string from_id;
  std::string to_id;
  std::string list;
  bool at_head = false;
  std::string text;
};

bool fits_a_line(const std::string& s) {
  return !s.empty() && s.find_first_of("\n\r\x1A") == std::string::npos;
}

int line_count(const std::string& text) {
  int n = 0;
  for (char c : text) {
    n += c == '\n' ? 1 : 0;
  }
  return n;
}

/// A line with its line end; false for one that a kill cut short.
bool read_whole_line(dos::File* f, std::string* line) {
  return f->read_line(line, 65536) && line->back() == '\n';
}

bool read_field(dos::File* f, std::string* field) {
  if (!read_whole_line(f, field)) {
    return false;
  }
  field->pop_back();
  return true;
}

/// False for a record that a run killed while writing it left incomplete.
bool read_record(dos::File* f, MoveRecord* r) {
  std::string head, place, line, done;
  if (!read_field(f, &head) || head.compare(0, 5, "MOVE ") != 0 || !read_field(f, &r->from) ||
      !read_field(f, &r->to) || !read_field(f, &r->from_id) || !read_field(f, &r->to_id) ||
      !read_field(f, &r->list) || !read_field(f, &place)) {
    return false;
  }
  r->at_head = place == "HEAD";
  for (int n = std::atoi(head.c_str() + 5); n > 0; --n) {
    if (!read_whole_line(f, &line)) {
      return false;
    }
    r->text += line;
  }
  return read_field(f, &done) && done == "DONE";
}

/// The entry is in the list already when the killed run got that far.
bool listed(const MoveRecord& r) {
  std::unique_ptr<dos::File> list = dos::open_file(r.list, "rt", dos::k_share_deny_none);
  if (!list) {
    return false;
  }
  list->set_ctrl_z(dos::CtrlZ::LastByteOnly);
  ListEntry* entry = list_entry_new();
  bool found = false;
  int code;
  while (!found && (code = list_entry_read(entry, list.get())) != -1) {
    found = code == 0 && list_entry_text(entry) == r.text;
    list_entry_clear(entry);
  }
  list_entry_free(entry);
  return found;
}

/// The entry cannot go into the list: no list may name a file that is not
/// there, so the upload goes back to where its entry names it.
void put_back(const MoveRecord& r) {
  log_printf(0, "! A killed run's move of %s to %s cannot be finished: {%s} cannot take its entry\n",
             r.from.c_str(), r.to.c_str(), r.list.c_str());
  if (dos::file_identity(r.from) == r.from_id) {
    // Copied across file systems, the upload is still where it was.
    log_printf(0, "? %s stays where it was, with its entry; the copy %s is not listed\n",
               r.from.c_str(), r.to.c_str());
    return;
  }
  if (try_move_file(r.from, r.to, SourceLock::take, Replace::never) == MoveResult::Done) {
    log_printf(0, "? %s was put back where it was, with its entry\n", r.from.c_str());
    return;
  }
  log_printf(0, "! %s stays there unlisted: it cannot go back to %s\n", r.to.c_str(),
             r.from.c_str());
}

/// False when the upload's entry could not be listed where it went.
bool finish_move(const MoveRecord& r) {
  if (!listed(r)) {
    ListUpdate update;
    if (!list_update_begin(r.list, r.at_head, r.text, &update) || !list_update_finish(&update)) {
      put_back(r);
      return false;
    }
    log_printf(0, "? Finished a killed run's move of %s to %s: its entry is in {%s}\n", r.from.c_str(),
               r.to.c_str(), r.list.c_str());
  }
  // A copy across file systems is complete once it has the target's name;
  // the source goes, when it is still the upload that was copied.
  if (dos::host_path(r.from) != dos::host_path(r.to) &&
      dos::file_identity(r.from) == r.from_id) {
    dos::remove_file(r.from);
  }
  return true;
}

}  // namespace

bool move_journal_begin(const std::string& from, const std::string& to, const std::string& list,
                        bool at_head, const std::string& text, bool to_free) {
  g_journal_error = 0;
  if (!fits_a_line(from) || !fits_a_line(to) || !fits_a_line(list)) {
    g_journal_error = EINVAL;
    return false;
  }
  if (!g_journal) {
    g_journal = own_file_create(k_move_journal, "w+t", dos::k_share_deny_all, &g_journal_error);
  }
  if (!g_journal || g_journal->error()) {
    if (g_journal) {
      g_journal_error = g_journal->error_code();
    }
    return false;
  }
  std::string to_id = to_free ? "" : dos::file_identity(to);
  std::string record = "MOVE " + std::to_string(line_count(text)) + "\n" + from + "\n" + to + "\n" +
                       dos::file_identity(from) + "\n" + (to_id.empty() ? "-" : to_id) + "\n" +
                       list + "\n" + (at_head ? "HEAD" : "END") + "\n" + text + "DONE\n";
  // Only the last move is kept: every earlier one is complete. The record
  // goes out in one write over the one before, whose tail behind the new
  // "DONE" the reader never reaches; a kill cannot cut a single write.
  if (g_journal->seek(0) && g_journal->write_text(record) && g_journal->flush()) {
    return true;
  }
  g_journal_error = g_journal->error_code();
  return false;
}

int move_journal_error() { return g_journal_error != 0 ? g_journal_error : EIO; }

void move_journal_close() { own_file_remove(&g_journal, k_move_journal); }

std::vector<std::string> move_journal_recover() {
  std::unique_ptr<dos::File> journal =
      dos::open_file(k_move_journal, "rt", dos::k_share_deny_all);
  if (!journal) {
    return {};  // none, or a live run's
  }
  journal->set_ctrl_z(dos::CtrlZ::LastByteOnly);
  MoveRecord r;
  std::vector<std::string> moved;
  std::string now;
  bool ours = journal->size() == 0;
  if (read_record(journal.get(), &r)) {
    ours = true;
    if (!(now = dos::file_identity(r.to)).empty() && now != r.to_id && finish_move(r)) {
      moved.push_back(r.from);
    }
  }
  // A file of that name that holds no record of Tavrod's is another's.
  if (ours) {
    dos::remove_held(&journal, k_move_journal);
  }
  return moved;
}
