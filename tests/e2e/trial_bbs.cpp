/*
 * Lays out a BBS with fifty uploads whose outcome is known beforehand, runs the program on it, and
 * judges the files it left. The constructor turns a variant into configuration and drives, then
 * lay_out writes the files and records in uploads_ what should become of each. A test calls start
 * or run and afterwards problems, which hands that record to four checks that append their
 * findings to one list. The checks read the disk and change nothing. The completed flag decides
 * how much unfinished work they accept.
 */
#include "tests/e2e/trial_bbs.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <set>
#include <stdexcept>

#include "tavrod/lists/list_entry.h"
#include "tests/e2e/syscall_trace.h"

namespace e2e {

using testing_support::read_file;
using testing_support::run;
using testing_support::write_file;

namespace {

const int k_uploads = 50;

// lay_out writes these headers and check_lists later demands them as the first bytes of the same
// lists, so both must go on using the same constants.
const char* const k_files_header = ";Files area\n;new files go below\n\n";
const char* const k_bad_header = ";Bad archives\n";
const char* const k_infected_header = ";Infected uploads\n";

/// Upload files made once with the real tools.
struct Samples {
  std::string good_zip;
  std::string infected_zip;
  std::string broken_zip = "PK\x03\x04 cut off during the upload";
  std::string good_arj;
  // A 1x1 GIF, and one that ends inside a comment block.
  std::string good_gif = one_pixel_gif();
  // The length is given because the NUL bytes would otherwise end the string early. Nineteen bytes
  // reach the third letter of the text, while the length byte 0x40 promises a block of 64.
  std::string bad_gif = std::string("GIF89a\x01\x00\x01\x00\x00\x00\x00\x21\xfe\x40short", 19);
};

const Samples& samples() {
  // Built on the first call and shared by every trial in the process, so the archivers run once.
  // The object is never deleted and stays reachable through this pointer.
  static const Samples* s = [] {
    Samples* made = new Samples;
    made->good_zip = make_zip({{"README.TXT", "a good upload\n"}});
    made->infected_zip = make_zip({{"EICAR.COM", "nasty"}});
    made->good_arj = make_arj("MANUAL.TXT", "an archive to repack\n");
    return made;
  }();
  return *s;
}

std::string upper(std::string s) {
  // toupper is undefined for negative values, hence the unsigned char parameter.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return toupper(c); });
  return s;
}

// Sorted, because readdir promises no order; a directory that cannot be opened gives an empty
// list.
std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) {
    return names;
  }
  while (struct dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name != "." && name != "..") {
      names.push_back(name);
    }
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

bool is_adapter_temp(const std::string& name) {
  // The eight characters of the prefix and six more, as in ".tavrod-a1B2c3".
  return name.size() == 14 && name.compare(0, 8, ".tavrod-") == 0;
}

/// Hands every list_entry_read result of the list, with the entry it read,
/// to `each`; false when the list cannot be opened or a read fails.
bool each_entry(const std::string& host_path, const std::function<void(int, const ListEntry&)>& each) {
  std::unique_ptr<dos::File> f = dos::open_file(host_path, "rt", dos::k_share_deny_none);
  if (!f) {
    return false;
  }
  f->set_ctrl_z(dos::CtrlZ::LastByteOnly);
  ListEntry* entry = list_entry_new();
  // One entry is reused for all reads and cleared after each callback, so a callback must copy
  // what it wants to keep.
  for (int r; (r = list_entry_read(entry, f.get())) != -1;) {
    each(r, *entry);
    list_entry_clear(entry);
  }
  list_entry_free(entry);
  // The loop ends on -1 whatever the cause; the error state of the file tells a failed read from
  // the end of the list.
  return !f->error();
}

/// A directory on another file system than $TMPDIR where there is one
/// (/dev/shm), else beside it.
std::unique_ptr<testing_support::TempDir> other_drive() {
  try {
    return std::make_unique<testing_support::TempDir>("/dev/shm");
  } catch (const std::runtime_error&) {
    return std::make_unique<testing_support::TempDir>();
  }
}

}  // namespace

// The trial number is read as digits of base 2, 3, 2 and 2, so the variants repeat after 24
// trials. The base 3 digit drops no area, the bad one or the infected one, never both. Trial 17
// gives 1, 8 % 3 = 2, 2 % 2 = 0 and 1, which describe prints as
// "head,no-infected-area,other-drive".
TrialVariant trial_variant(int trial) {
  TrialVariant v;
  v.at_head = trial % 2 == 1;
  v.bad_area = (trial / 2) % 3 != 1;
  v.infected_area = (trial / 2) % 3 != 2;
  v.sort = (trial / 6) % 2 == 1;
  v.other_drive = (trial / 12) % 2 == 1;
  return v;
}

std::string describe(const TrialVariant& v) {
  std::string s = v.at_head ? "head" : "end";
  s += v.bad_area ? "" : ",no-bad-area";
  s += v.infected_area ? "" : ",no-infected-area";
  s += v.sort ? ",sort" : "";
  s += v.other_drive ? ",other-drive" : "";
  return s;
}

TrialBbs::TrialBbs(const TrialVariant& variant) : variant_(variant) {
  std::string drives = "TAVROD_DRIVES=C=" + bbs.root;
  if (variant_.other_drive) {
    // Must be set before lay_out runs, because upload_dir dereferences other_ whenever the variant
    // asks for another drive.
    other_ = other_drive();
    drives += ";D=" + other_->path;
    testing_support::make_dirs(other_->path + "/UPLOAD");
    bbs.set("UPLOADAREA", "D:\\UPLOAD\\FILES.BBS");
  }
  env_.push_back(drives);
  bbs.set("MOVEAREA", std::string("C:\\FILES\\FILES.BBS") + (variant_.at_head ? " Begin" : ""));
  if (!variant_.bad_area) {
    bbs.remove("BADARCAREA");
  }
  if (!variant_.infected_area) {
    bbs.remove("INFECTEDAREA");
  }
  if (variant_.sort) {
    bbs.set("SORT", "");
    bbs.set("KILL_DUPES", "");
  }
  // The repacks run Tavrod's own adapters with Debian's arj and zip; the
  // other programs are quick stand-ins.
  bbs.set("ARJ_UTIL", adapter("arj"));
  bbs.set("ZIP_PACK_UTIL", adapter("pkzip"));
  bbs.set("IMAGE_UTIL", testing_support::built_program("kestrivo"));
  bbs.set("REPACK", "ZIP");
  bbs.set("COMMENTFILE", "C:\\ZIPCMT.TXT");
  bbs.set("ADD_GIF_COMMENT", "C:\\GIFCMT.TXT");
  bbs.put_text("ZIPCMT.TXT", "Checked in a crash trial\n");
  bbs.put("GIFCMT.TXT", "Checked in a crash trial");
  lay_out();
}

// The fifty slots come to 2 ARJ files to repack, 1 ZIP repacked under its own name, 3 good and 3
// bad images, 5 broken and 5 infected archives, 5 missing files and 26 texts. The checks depend on
// uploads_ matching what is written here.
void TrialBbs::lay_out() {
  const Samples& s = samples();
  std::string list = ";Upload area of a crash trial\n";
  for (int i = 0; i < k_uploads; ++i) {
    char base[8];
    snprintf(base, sizeof base, "U%03d", i);
    TrialUpload u;
    std::string bytes;
    // Every tenth upload goes one way; the real adapters and the image
    // utility, the slow ones, take only some of their slots, the others
    // hold text files.
    std::string b = base;
    // Cleared when a number falls in a slow kind's case but gets no such file: 11 becomes
    // U011.ARJ, while 21 is not below 20 and ends as U021.TXT.
    bool slot = true;
    switch (i % 10) {
      case 1:
        slot = i < 20;
        u = {b + ".ARJ", b + ".ZIP", Fate::accepted};
        bytes = s.good_arj;
        break;
      case 2:
        slot = i % 20 == 2;
        u = {b + ".GIF", "", Fate::bad};
        bytes = s.bad_gif;
        break;
      case 4:
        u = {b + ".ZIP", "", Fate::bad};
        bytes = s.broken_zip;
        break;
      case 5:
        slot = i % 20 == 5;
        u = {b + ".GIF", "", Fate::accepted};
        bytes = s.good_gif;
        break;
      case 6:
        slot = i < 10;  // repacked ZIP into ZIP, under its own name
        u = {b + ".ZIP", "", Fate::accepted};
        bytes = s.good_zip;
        break;
      case 7:
        u = {b + ".ZIP", "", Fate::infected};
        bytes = s.infected_zip;
        break;
      case 9:
        u = {b + ".ZIP", "", Fate::missing};
        break;
      default:
        slot = false;
        break;
    }
    // Replaces whatever the switch had already put into u and bytes.
    if (!slot) {
      u = {b + ".TXT", "", Fate::accepted};
      bytes = "a text upload " + std::to_string(i) + "\r\n";
    }
    // A missing upload is listed like the others but gets no file.
    if (u.fate != Fate::missing) {
      write_file(upload_dir() + "/" + u.name, bytes);
    }
    list += u.name + " " + u.name + " upload " + std::to_string(i) + "\n!its second line\n";
    uploads_.push_back(u);
  }
  write_file(upload_dir() + "/FILES.BBS", to_dos(list));
  bbs.put_text("FILES/FILES.BBS", k_files_header);
  bbs.put_text("BAD/FILES.BBS", k_bad_header);
  bbs.put_text("INFECTED/FILES.BBS", k_infected_header);
}

int TrialBbs::start() const {
  // The run is killed, and its children end on the terminal's hang-up at a
  // random moment. A leak check at such an exit proves nothing, and under
  // load LeakSanitizer's stop-the-world can spin there for minutes.
  std::vector<std::string> env = env_;
  const char* asan = getenv("ASAN_OPTIONS");
  // Later options override earlier ones, so the setting goes after the inherited ones:
  // "verbosity=1" becomes "verbosity=1:detect_leaks=0". It is added to a copy, and run() passes
  // env_ without it.
  env.push_back(std::string("ASAN_OPTIONS=") + (asan != nullptr ? std::string(asan) + ":" : "") +
                "detect_leaks=0");
  return bbs.start(env);
}

testing_support::RunResult TrialBbs::run() const { return bbs.run({}, env_); }

std::string TrialBbs::upload_dir() const {
  return variant_.other_drive ? other_->path + "/UPLOAD" : bbs.at("UPLOAD");
}

std::string TrialBbs::area_dir(Fate fate) const {
  switch (fate) {
    case Fate::accepted:
      return bbs.at("FILES");
    case Fate::bad:
      return variant_.bad_area ? bbs.at("BAD") : "";
    case Fate::infected:
      return variant_.infected_area ? bbs.at("INFECTED") : "";
    case Fate::missing:
      break;
  }
  return "";
}

// No check stops the others, so one call gathers all findings; an empty result means the files are
// as they should be.
std::vector<std::string> TrialBbs::problems(bool completed) const {
  std::vector<std::string> out;
  check_lists(&out);
  for (const TrialUpload& u : uploads_) {
    check_upload(u, completed, &out);
  }
  check_listed(completed, &out);
  check_leftovers(completed, &out);
  return out;
}

void TrialBbs::check_lists(std::vector<std::string>* out) const {
  struct Expected {
    std::string path;
    std::string header;
  };
  // All four lists are expected in every variant, since lay_out writes the BAD and INFECTED ones
  // even when their area is not configured.
  const std::vector<Expected> lists = {{upload_dir() + "/FILES.BBS", ";Upload area"},
                                       {bbs.at("FILES/FILES.BBS"), k_files_header},
                                       {bbs.at("BAD/FILES.BBS"), k_bad_header},
                                       {bbs.at("INFECTED/FILES.BBS"), k_infected_header}};
  for (const Expected& list : lists) {
    if (!testing_support::file_exists(list.path)) {
      out->push_back(list.path + " is gone");
      continue;
    }
    if (!list_parses(list.path)) {
      out->push_back(list.path + " does not parse");
    }
    std::string text;
    for (char c : read_file(list.path)) {
      // The header constants have bare line feeds, so carriage returns are dropped before
      // comparing.
      if (c != '\r') {
        text += c;
      }
    }
    if (text.compare(0, list.header.size(), list.header) != 0) {
      out->push_back(list.path + " lost its header");
    }
  }
}

// Collects every place where the upload lies under either of its names, then compares that with
// its fate. After a completed run it must lie in its area under its final name, or nowhere if it
// was missing or its area is not configured. After a killed run it may also still wait in the
// upload area, or lie in two places that a journal accounts for.
void TrialBbs::check_upload(const TrialUpload& u, bool completed,
                            std::vector<std::string>* out) const {
  auto in = [](const std::string& place, const std::string& dir) {
    // The added slash keeps a directory from matching another whose name merely begins the same
    // way.
    return place.compare(0, dir.size() + 1, dir + "/") == 0;
  };
  std::vector<std::string> places;  // "dir/name" of every copy
  // The order matters below: the upload area comes first and the original name before the repacked
  // one, so in a pair left by a killed run places[0] is the copy in the upload area.
  for (const std::string& dir : {upload_dir(), bbs.at("FILES"), bbs.at("BAD"), bbs.at("INFECTED")}) {
    for (const std::string& name : {u.name, u.repacked}) {
      if (!name.empty() && testing_support::file_exists(dir + "/" + name)) {
        places.push_back(dir + "/" + name);
      }
    }
  }
  std::string final_dir = area_dir(u.fate);
  std::string final_name = u.repacked.empty() ? u.name : u.repacked;
  std::string where;
  for (const std::string& p : places) {
    where += " " + p;
  }
  // A run killed while an upload was repacked under its own name left it
  // set aside; the next run puts it back.
  if (!completed && places.empty() && u.repacked.empty() &&
      testing_support::file_exists(upload_dir() + "/$TAVROD$.OLD")) {
    return;
  }
  if (u.fate == Fate::missing || final_dir.empty()) {
    // With no area configured the upload is to be deleted, so a killed run may not have got that
    // far. A missing upload never had a file, and finding one is wrong at any time.
    bool may_wait = !completed && u.fate != Fate::missing && places.size() == 1 &&
                    in(places[0], upload_dir());
    if (!places.empty() && !may_wait) {
      out->push_back(u.name + " should be gone but is at" + where);
    }
    return;
  }
  // A killed run may leave an upload in two places that its journals
  // record: both forms of a repack in the upload area, or the upload there
  // and its copy (or new form) in its area; the next run keeps one.
  std::string move = read_file(bbs.at("$TAVROD$.MOV"));
  bool repack_pair = places.size() == 2 && places[0] == upload_dir() + "/" + u.name &&
                     places[1] == upload_dir() + "/" + u.repacked &&
                     testing_support::file_exists(bbs.at("$TAVROD$.RPK"));
  // Two copies are accepted only if the journal mentions the name of the one in the area;
  // otherwise they count as a duplicate.
  bool move_pair = places.size() == 2 && in(places[0], upload_dir()) && in(places[1], final_dir) &&
                   move.find(base_name(places[1])) != std::string::npos;
  bool in_flight = !completed && (repack_pair || move_pair);
  // An upload that has vanished ends here too, reported as being in 0 places.
  if (places.size() != 1 && !in_flight) {
    out->push_back(u.name + " is in " + std::to_string(places.size()) + " places:" + where);
    return;
  }
  if (places[0] == final_dir + "/" + final_name || in_flight) {
    return;
  }
  // After a kill U011.ARJ may still lie alone in the upload area, but a single copy in the wrong
  // area, or in FILES under its old name, is reported even then.
  if (completed || !in(places[0], upload_dir())) {
    out->push_back(u.name + " is at " + places[0] + ", not " + final_dir + "/" + final_name);
  }
}

void TrialBbs::check_listed(bool completed, std::vector<std::string>* out) const {
  if (!completed) {
    return;
  }
  // Every file of an area is named by exactly one entry of its list, and
  // every entry names a file that is there.
  for (const char* area : {"FILES", "BAD", "INFECTED"}) {
    std::string dir = bbs.at(area);
    std::vector<std::string> listed = listed_names(dir + "/FILES.BBS");
    std::set<std::string> files;
    for (const std::string& name : names_in(dir)) {
      if (name != "FILES.BBS") {
        // listed_names upper-cases as well, so names are compared without regard to case.
        files.insert(upper(name));
      }
    }
    for (const std::string& name : files) {
      // Catches both a file without an entry (0) and one entered twice (2).
      long n = std::count(listed.begin(), listed.end(), name);
      if (n != 1) {
        out->push_back(std::string(area) + "/" + name + " is listed " + std::to_string(n) + " times");
      }
    }
    for (const std::string& name : listed) {
      if (files.count(name) == 0) {
        out->push_back(std::string(area) + "/FILES.BBS names " + name + ", which is not there");
      }
    }
  }
  // The upload list names no upload that was filed elsewhere: only those
  // still in the upload area, and those that were never there.
  std::set<std::string> missing;
  for (const TrialUpload& u : uploads_) {
    if (u.fate == Fate::missing) {
      missing.insert(upper(u.name));
    }
  }
  std::set<std::string> here;
  for (const std::string& name : names_in(upload_dir())) {
    here.insert(upper(name));
  }
  for (const std::string& name : listed_names(upload_dir() + "/FILES.BBS")) {
    // U009.ZIP, which never had a file, may stay listed; U000.TXT may only while its file is still
    // in the upload area.
    if (here.count(name) == 0 && missing.count(name) == 0) {
      out->push_back("the upload list names " + name + ", which was filed elsewhere");
    }
  }
}

void TrialBbs::check_leftovers(bool completed, std::vector<std::string>* out) const {
  std::set<std::string> uploads;
  for (const TrialUpload& u : uploads_) {
    uploads.insert(u.name);
    // This is "" for uploads that keep their name, which does no harm because no directory entry
    // has an empty name.
    uploads.insert(u.repacked);
  }
  const std::set<std::string> root_files = {"TAVROD.CFG", "TAVROD.LOG", "UPLOAD",  "FILES",
                                            "BAD",        "INFECTED",   "ZIPCMT.TXT", "GIFCMT.TXT"};
  const std::set<std::string> root_temps = {"$TAVROD$.TMP", "$TAVROD$.SRT", "$TAVROD$.RPK",
                                            "$TAVROD$.MOV", "$TAVROD$.RUN", "IMGTEST.$$$", "WORK"};
  const std::set<std::string> area_temps = {"$TAVROD$.!2!", "$TAVROD$.!3!", "$TAVROD$.OLD",
                                            "KESTRIVO.$$$"};
  for (const std::string& name : names_in(bbs.root)) {
    bool temp = root_temps.count(name) != 0;
    // Temporary names pass after a killed run and are reported after a completed one; a name in
    // neither set is reported in both cases.
    if (root_files.count(name) == 0 && (completed || !temp)) {
      out->push_back("left in the current directory: " + name);
    }
  }
  for (const std::string& dir : {upload_dir(), bbs.at("FILES"), bbs.at("BAD"), bbs.at("INFECTED")}) {
    for (const std::string& name : names_in(dir)) {
      bool temp = area_temps.count(name) != 0 || is_adapter_temp(name);
      // An upload's name is accepted in any of these directories, since check_upload judges
      // whether it is the right one.
      if (name != "FILES.BBS" && uploads.count(name) == 0 && (completed || !temp)) {
        out->push_back("left in " + dir + ": " + name);
      }
    }
  }
}

bool list_parses(const std::string& host_path) {
  bool ok = true;
  // One result other than 0 (an entry) or 1 (a comment line) fails the list for good, though
  // reading goes on to the end. An empty list parses.
  bool read = each_entry(host_path, [&](int r, const ListEntry&) { ok = ok && (r == 0 || r == 1); });
  return read && ok;
}

// A list that cannot be read gives the names found up to then, perhaps none. check_listed then
// reports the files of an area as listed 0 times, while for the upload list the failure shows
// through list_parses in check_lists.
std::vector<std::string> listed_names(const std::string& host_path) {
  std::vector<std::string> names;
  each_entry(host_path, [&](int r, const ListEntry& entry) {
    if (r == 0) {
      names.push_back(upper(entry.name));
    }
  });
  return names;
}

}  // namespace e2e
