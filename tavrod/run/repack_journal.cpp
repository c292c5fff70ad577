#include "tavrod/run/repack_journal.h"

#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

#include "tavrod/config/config.h"
#include "tavrod/console/log.h"
#include "tavrod/dos/file.h"
#include "tavrod/dos/file_ops.h"
#include "tavrod/dos/host_dirs.h"
#include "tavrod/dos/host_path.h"
#include "tavrod/files/own_file.h"
#include "tavrod/lists/list_entry.h"
#include "tavrod/run/upload_place.h"

namespace {

// Records, one a line: "P n<TAB>old<TAB>new" before the packer runs ("K"
// for one whose old form stays beside the new: a self-extracting upload),
// "C n" once the new form is listed, "X n" when no new archive was made.
struct Repack {
  std::string old_path;
  std::string new_path;
  bool settled = false;  // committed, cancelled or undone
  bool keep_old = false;
};

std::vector<Repack> g_repacks;
std::unique_ptr<dos::File> g_journal;

bool write_record(const std::string& line) {
  return g_journal && !g_journal->error() && g_journal->write_text(line + "\n") &&
         g_journal->flush();
}

bool exists(const std::string& path) { return dos::link_type(path) != dos::FileType::Missing; }

void remove_journal() { own_file_remove(&g_journal, k_repack_journal); }

bool fits_a_record(const std::string& path) {
  return !path.empty() && path.find_first_of("\t\n\r\x1A") == std::string::npos;
}

/// One record of a journal that is read back: its kind letter, its number
/// and, for "P", the two paths. False for a line that is no record (the
/// last one of a run killed while writing it).
bool parse_record(const std::string& line, char* kind, size_t* n, Repack* repack) {
  if (line.size() < 3 || line[1] != ' ') {
    return false;
  }
  *kind = line[0];
  char* end = nullptr;
  *n = std::strtoul(line.c_str() + 2, &end, 10);
  if (*kind != 'P' && *kind != 'K') {
    return (*kind == 'C' || *kind == 'X') && *end == '\n';
  }
  repack->keep_old = *kind == 'K';
  std::string rest(end);
  size_t tab1 = rest.find('\t');
  size_t tab2 = rest.find('\t', 1);
  if (tab1 != 0 || tab2 == std::string::npos || rest.back() != '\n') {
    return false;
  }
  repack->old_path = rest.substr(1, tab2 - 1);
  repack->new_path = rest.substr(tab2 + 1, rest.size() - tab2 - 2);
  return fits_a_record(repack->old_path) && fits_a_record(repack->new_path);
}

/// True when the upload list, as it stands, has an entry for `path`. A run
/// killed after its new list took the old one's place, and before it noted
/// the repacks done, left a list that names their new forms.
bool upload_list_names(const std::string& path) {
  std::unique_ptr<dos::File> list = dos::open_file(g_config.UploadArea, "rt", dos::k_share_deny_none);
  if (!list) {
    return false;
  }
  list->set_ctrl_z(dos::CtrlZ::LastByteOnly);
  const std::string want = dos::absolute_host(path);
  const std::string dir = upload_dir_of(g_config.UploadArea);
  ListEntry* entry = list_entry_new();
  bool found = false;
  for (int r; !found && (r = list_entry_read(entry, list.get())) != -1;) {
    if (r == 0 && entry->path) {
      found = !want.empty() && dos::absolute_host(upload_local_path(*entry->path, dir)) == want;
    }
    list_entry_clear(entry);
  }
  list_entry_free(entry);
  return found;
}

}  // namespace

bool repack_journal_begin(const std::string& old_path, const std::string& new_path, bool keep_old) {
  if (!fits_a_record(old_path) || !fits_a_record(new_path)) {
    return false;
  }
  if (!g_journal) {
    g_journal = own_file_create(k_repack_journal, "wt", dos::k_share_deny_all);
  }
  std::string n = std::to_string(g_repacks.size());
  if (!write_record((keep_old ? "K " : "P ") + n + "\t" + old_path + "\t" + new_path)) {
    return false;
  }
  g_repacks.push_back({old_path, new_path, false, keep_old});
  return true;
}

void repack_journal_cancel() {
  if (!g_repacks.empty() && !g_repacks.back().settled) {
    g_repacks.back().settled = true;
    write_record("X " + std::to_string(g_repacks.size() - 1));
  }
}

size_t repack_journal_mark() { return g_repacks.size(); }

void repack_journal_commit(size_t mark) {
  for (size_t i = mark; i < g_repacks.size(); ++i) {
    Repack& r = g_repacks[i];
    if (!r.settled) {
      write_record("C " + std::to_string(i));
      if (!r.keep_old) {
        dos::remove_file(r.old_path);
      }
      r.settled = true;
    }
  }
}

void repack_journal_commit_all() {
  repack_journal_commit(0);
  remove_journal();
}

void repack_journal_undo() {
  for (Repack& r : g_repacks) {
    if (!r.settled && exists(r.old_path)) {
      dos::remove_file(r.new_path);
    }
    r.settled = true;
  }
  remove_journal();
}

void repack_journal_recover(const std::vector<std::string>& moved) {
  std::unique_ptr<dos::File> journal =
      dos::open_file(k_repack_journal, "rt", dos::k_share_deny_all);
  if (!journal) {
    return;  // none, or a live run's
  }
  std::map<size_t, Repack> repacks;
  std::map<size_t, char> states;
  std::string line;
  bool first = true;
  while (journal->read_line(&line, 65536)) {
    char kind = 0;
    size_t n = 0;
    Repack r;
    if (!parse_record(line, &kind, &n, &r)) {
      if (first) {
        return;  // not a journal of Tavrod's: left alone
      }
      continue;
    }
    first = false;
    if (kind == 'P' || kind == 'K') {
      repacks[n] = r;
    } else {
      states[n] = kind;
    }
  }
  for (const auto& [n, r] : repacks) {
    char state = states.count(n) ? states[n] : 'P';
    for (const std::string& source : moved) {
      if (state == 'P' && dos::host_path(source) == dos::host_path(r.new_path)) {
        state = 'C';  // its new form reached the area and is listed there
      }
    }
    if (state == 'P' && exists(r.old_path) && exists(r.new_path) && upload_list_names(r.new_path)) {
      state = 'C';  // the upload list in place names the new form
    }
    if (state == 'C') {
      if (!r.keep_old && dos::remove_file(r.old_path) == 0) {
        log_printf(0, "? Finished a killed run's repack of %s into %s\n", r.old_path.c_str(),
                   r.new_path.c_str());
      }
    } else if (state == 'P' && exists(r.old_path) && dos::remove_file(r.new_path) == 0) {
      log_printf(0, "? Undid a killed run's repack of %s: its new form %s is gone\n",
                 r.old_path.c_str(), r.new_path.c_str());
    }
  }
  dos::remove_held(&journal, k_repack_journal);
}
