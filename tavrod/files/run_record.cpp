#include "tavrod/files/run_record.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

#include "tavrod/dos/file.h"
#include "tavrod/dos/file_ops.h"
#include "tavrod/dos/host_dirs.h"

const char* const k_run_record = "$TAVROD$.RUN";

namespace {

const char* const k_header = "TAVROD RUN 1\n";

std::unique_ptr<dos::File> g_record;
std::string g_record_host;  // where it is, whatever the current directory
int g_pending_renames = 0;  // uploads under a temporary name now
// Uploads filed since their upload list was last replaced: this run's, and
// a killed run's of another configuration that shares the directory.
std::vector<std::string> g_unlisted_filed;
bool g_keep_record = false;  // a file of ours is left behind on purpose
int g_record_error = 0;      // errno of the first step that could not be written

bool fits_a_line(const std::string& s) {
  return !s.empty() && s.find_first_of("\n\t") == std::string::npos;
}

// Each kind of line is written in one place, whether a step of this run
// notes it or the takeover of a killed run's record carries it over.
std::string made_line(const char* tag, dev_t dev, ino_t ino, const std::string& host) {
  return std::string(tag) + " " + std::to_string(dev) + " " + std::to_string(ino) + " " + host;
}

std::string make_line(long long since_ns, const std::string& host) {
  return "MAKE " + std::to_string(since_ns) + " " + host;
}

std::string pair_line(const char* tag, const std::string& own, const std::string& other) {
  return std::string(tag) + " " + own + "\t" + other;
}

/// `identity`: filed_identity_text of the file filed, "" when not known.
std::string filed_line(const std::string& host, const std::string& identity) {
  return "FILED " + host + (identity.empty() ? "" : "\t" + identity);
}

/// One step, in one write, so that a kill never cuts a line in two. After
/// a step that could not be written (a full disk) no other is: the record
/// would no longer tell the next run the whole story.
void note(const std::string& line) {
  if (!g_record || g_record_error != 0) {
    return;
  }
  off_t at = g_record->tell();
  errno = 0;
  if (g_record->write_text(line + "\n") && g_record->flush()) {
    return;
  }
  g_record_error = errno != 0 ? errno : EIO;
  // A step cut short is taken away: the next run reads whole lines only.
  if (g_record->seek(at)) {
    g_record->truncate_here();
  }
}

/// The host path a step notes for `path`: "" when there is no record or
/// the path does not fit a line.
std::string step_host(const std::string& path, bool is_host) {
  if (!g_record) {
    return "";
  }
  std::string host = is_host ? path : dos::absolute_host(path);
  return fits_a_line(host) ? host : "";
}

void note_thing(const char* tag, const std::string& path, bool is_host) {
  std::string host = step_host(path, is_host);
  if (host.empty()) {
    return;
  }
  dos::Identity id = dos::identity_of(host);
  if (id.type != dos::FileType::Missing) {
    note(made_line(tag, id.dev, id.ino, host));
  }
}

/// An upload under another name than its own until it is settled: while
/// one is, the record outlives the run.
void note_name_change(const char* tag, const std::string& own, const std::string& other) {
  std::string a = dos::absolute_host(own), b = dos::absolute_host(other);
  if (g_record && fits_a_line(a) && fits_a_line(b)) {
    note(pair_line(tag, a, b));
    ++g_pending_renames;
  }
}

void note_name_settled(const char* tag, const std::string& own) {
  std::string host = step_host(own, false);
  if (!host.empty()) {
    note(std::string(tag) + " " + host);
    --g_pending_renames;
  }
}

/// Splits "WORD rest" off the front of `line`.
std::string take_word(std::string* line) {
  size_t blank = line->find(' ');
  std::string word = line->substr(0, blank);
  line->erase(0, blank == std::string::npos ? line->size() : blank + 1);
  return word;
}

/// "own<TAB>other", kept under its own name.
void keep_pair(const std::string& line, std::map<std::string, std::string>* pairs) {
  size_t tab = line.find('\t');
  if (tab != std::string::npos) {
    (*pairs)[line.substr(0, tab)] = line.substr(tab + 1);
  }
}

/// The directory of the upload list, as FILED lines begin with it; "" when
/// it does not fit a line (every upload filed is then taken as listed).
std::string listed_dir(const std::string& upload_list) {
  std::string host = dos::absolute_host(upload_list);
  size_t slash = host.rfind('/');
  std::string dir = slash == std::string::npos ? "" : host.substr(0, slash);
  return fits_a_line(dir) ? dir : "";
}

/// The uploads filed from the area whose list took its new form leave the
/// record; those of other lists stay. "" (an older record's LISTED): all go.
void drop_listed(std::vector<std::string>* filed, const std::string& dir) {
  if (dir.empty()) {
    filed->clear();
    return;
  }
  const std::string prefix = dir + "/";
  filed->erase(std::remove_if(filed->begin(), filed->end(),
                              [&](const std::string& host) { return host.compare(0, prefix.size(), prefix) == 0; }),
               filed->end());
}

/// Reads a killed run's record; each name keeps only its last state.
void read_killed(dos::File* f, KilledRun* killed) {
  std::map<std::string, KilledRun::Thing> things;
  std::map<std::string, std::string> renames;  // own -> temporary
  std::map<std::string, std::string> asides;   // own -> set aside
  std::vector<std::string> filed;
  std::string line;
  while (f->read_line(&line, 65536)) {
    if (line.back() != '\n') {
      break;  // cut short by the kill
    }
    line.pop_back();
    std::string tag = take_word(&line);
    if (tag == "MAKE") {
      KilledRun::Thing t;
      t.since_ns = std::atoll(take_word(&line).c_str());
      t.host = line;
      things[t.host] = t;
    } else if (tag == "MADE" || tag == "FOUND") {
      KilledRun::Thing t;
      t.made = true;
      t.found = tag == "FOUND";
      t.dev = static_cast<dev_t>(std::strtoull(take_word(&line).c_str(), nullptr, 10));
      t.ino = static_cast<ino_t>(std::strtoull(take_word(&line).c_str(), nullptr, 10));
      t.host = line;
      things[t.host] = t;
    } else if (tag == "GONE") {
      things.erase(line);
    } else if (tag == "RENAME") {
      keep_pair(line, &renames);
    } else if (tag == "BACK") {
      renames.erase(line);
    } else if (tag == "ASIDE") {
      keep_pair(line, &asides);
    } else if (tag == "SETTLED") {
      asides.erase(line);
    } else if (tag == "FILED") {
      // "host", or "host<TAB>dev ino" of the file that was filed.
      size_t tab = line.find('\t');
      std::string host = line.substr(0, tab);
      filed.push_back(host);
      if (tab != std::string::npos) {
        killed->filed_identity[host] = line.substr(tab + 1);
      }
    } else if (tag == "LISTED") {
      drop_listed(&filed, line);
    }
  }
  for (auto& [host, thing] : things) {
    killed->things.push_back(thing);
  }
  for (auto& [own, temporary] : renames) {
    killed->renames.push_back({temporary, own});
  }
  for (auto& [own, aside] : asides) {
    killed->set_aside.push_back({aside, own});
  }
  killed->filed = filed;
}

/// A record of Tavrod's: empty (a run killed before its first write) or
/// beginning with the header, which is read: the steps follow.
bool is_a_record(dos::File* f) {
  std::string first;
  if (!f->read_line(&first, 64)) {
    return !f->error();
  }
  return first == k_header;
}

/// What the killed run left open, as the lines that said so: the record
/// that takes its place tells the next run as much, should this one be
/// killed before it has set it right.
std::string open_steps(const KilledRun& killed) {
  std::string text = k_header;
  for (const KilledRun::Thing& t : killed.things) {
    text += (t.made ? made_line(t.found ? "FOUND" : "MADE", t.dev, t.ino, t.host)
                    : make_line(t.since_ns, t.host)) +
            "\n";
  }
  for (const KilledRun::Rename& r : killed.renames) {
    text += pair_line("RENAME", r.own, r.temporary) + "\n";
  }
  for (const KilledRun::Rename& r : killed.set_aside) {
    text += pair_line("ASIDE", r.own, r.temporary) + "\n";
  }
  for (const std::string& host : killed.filed) {
    auto id = killed.filed_identity.find(host);
    text += filed_line(host, id == killed.filed_identity.end() ? "" : id->second) + "\n";
  }
  return text;
}

void start_record(std::unique_ptr<dos::File> file, const KilledRun& killed) {
  g_record = std::move(file);
  g_record_host = dos::absolute_host(k_run_record);
  g_pending_renames = 0;
  g_record_error = 0;
  // What the killed run filed stays true until this run's list is in place.
  g_unlisted_filed = killed.filed;
}

}  // namespace

RecordOpen run_record_open(KilledRun* killed, int* err_out) {
  *killed = KilledRun();
  for (int attempt = 0; attempt < 16; ++attempt) {
    int err = 0;
    std::unique_ptr<dos::File> old = dos::open_file(k_run_record, "r+b", dos::k_share_deny_all, &err);
    if (old) {
      if (!is_a_record(old.get())) {
        return RecordOpen::in_the_way;
      }
      read_killed(old.get(), killed);
      // Taken over in place, in one write: its open steps first, and blank
      // lines over the rest, so that no moment leaves the next run without them.
      std::string text = open_steps(*killed);
      const off_t steps = static_cast<off_t>(text.size());
      off_t size = old->size();
      if (size > steps) {
        text.append(static_cast<size_t>(size - steps), '\n');
      }
      if (!old->seek(0) || !old->write_raw(text.data(), text.size()) || !old->flush()) {
        *err_out = old->error_code() != 0 ? old->error_code() : EIO;
        return RecordOpen::failed;
      }
      // The blank lines are no longer needed once the steps are written.
      if (!old->seek(steps) || !old->truncate_here()) {
        old->seek(static_cast<off_t>(text.size()));
      }
      start_record(std::move(old), *killed);
      return RecordOpen::opened;
    }
    if (err == EWOULDBLOCK) {
      return RecordOpen::held;
    }
    if (err == EACCES || err == EROFS) {
      *err_out = err;
      return RecordOpen::failed;
    }
    if (err != ENOENT) {
      return RecordOpen::in_the_way;
    }
    std::unique_ptr<dos::File> fresh = dos::open_file(k_run_record, "wxb", dos::k_share_deny_all, &err);
    if (fresh) {
      start_record(std::move(fresh), *killed);
      note(std::string(k_header, 12));
      return RecordOpen::opened;
    }
    if (err != EEXIST) {
      *err_out = err;
      return RecordOpen::failed;
    }
    // Another run made its record meanwhile: look again.
  }
  return RecordOpen::held;
}

void run_record_recovered(const KilledRun& killed) {
  for (const KilledRun::Thing& t : killed.things) {
    note("GONE " + t.host);
  }
  for (const KilledRun::Rename& r : killed.renames) {
    note("BACK " + r.own);
  }
  for (const KilledRun::Rename& r : killed.set_aside) {
    note("SETTLED " + r.own);
  }
}

bool run_record_peek(KilledRun* killed) {
  *killed = KilledRun();
  std::unique_ptr<dos::File> f = dos::open_file(k_run_record, "rb", dos::k_share_deny_none);
  if (!f || !is_a_record(f.get())) {
    return false;
  }
  read_killed(f.get(), killed);
  return true;
}

void run_record_keep() { g_keep_record = true; }

void run_record_close() {
  if (g_pending_renames > 0 || !g_unlisted_filed.empty() || g_keep_record) {
    // An upload still carries its temporary name, or the upload list still
    // names uploads filed elsewhere (its new form could not take its
    // place): the record stays for the next run, which gives the upload its
    // own name back and drops those entries.
    g_record.reset();
    return;
  }
  dos::remove_held(&g_record, g_record_host);
}

bool run_record_is_open() { return g_record != nullptr; }

void run_record_making(const std::string& path, bool is_host) {
  std::string host = step_host(path, is_host);
  if (!host.empty()) {
    note(make_line(dos::now_ns(), host));
  }
}

void run_record_made(const std::string& path, bool is_host) {
  note_thing("MADE", path, is_host);
}

void run_record_found(const std::string& path) { note_thing("FOUND", path, false); }

void run_record_gone(const std::string& path, bool is_host) {
  std::string host = step_host(path, is_host);
  if (!host.empty()) {
    note("GONE " + host);
  }
}

void run_record_renaming(const std::string& own, const std::string& temporary) {
  note_name_change("RENAME", own, temporary);
}

void run_record_renamed_back(const std::string& own) { note_name_settled("BACK", own); }

void run_record_setting_aside(const std::string& own, const std::string& aside) {
  note_name_change("ASIDE", own, aside);
}

void run_record_aside_settled(const std::string& own) { note_name_settled("SETTLED", own); }

bool run_record_filed(const std::string& path, bool is_host) {
  std::string host = step_host(path, is_host);
  if (!host.empty()) {
    // Which file it is: one of its name that stands there later is another.
    dos::Identity id = dos::identity_of(host);
    note(filed_line(host, id.type == dos::FileType::Regular ? filed_identity_text(id.dev, id.ino) : ""));
    g_unlisted_filed.push_back(host);
  }
  return g_record_error == 0;
}

int run_record_error() { return g_record_error; }

std::string filed_identity_text(dev_t dev, ino_t ino) {
  return std::to_string(dev) + " " + std::to_string(ino);
}

const std::string& run_record_host() { return g_record_host; }

void run_record_listed(const std::string& upload_list) {
  std::string dir = listed_dir(upload_list);
  note(dir.empty() ? std::string("LISTED") : "LISTED " + dir);
  drop_listed(&g_unlisted_filed, dir);
}

bool killed_run_made(const KilledRun::Thing& thing, bool directory) {
  dos::Identity id = dos::identity_of(thing.host);
  if (id.type != (directory ? dos::FileType::Directory : dos::FileType::Regular)) {
    return false;
  }
  if (thing.made) {
    return id.dev == thing.dev && id.ino == thing.ino;
  }
  // Made after the intent was written: a file's times are kept to the
  // kernel's clock tick, so a second of slack.
  return id.changed_ns >= thing.since_ns - 1000000000LL;
}
