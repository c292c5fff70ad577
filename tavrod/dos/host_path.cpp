#include "tavrod/dos/host_path.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "tavrod/dos/path_text.h"

namespace dos {
namespace {

struct DriveTable {
  bool loaded = false;
  std::array<std::string, 26> roots;
  std::string problem;  // why TAVROD_DRIVES cannot be used, or ""
};

DriveTable g_drives;

/// Takes one entry of TAVROD_DRIVES ("C=/srv/bbs") into `table`; "" when
/// it is good, else a line that names it.
std::string take_drive_entry(const std::string& item, DriveTable* table,
                             std::array<std::string, 26>* entries) {
  std::string named = "Error: TAVROD_DRIVES entry {" + item + "}";
  char letter = item.empty() ? '\0' : upper_char(item[0]);
  if (item.size() < 3 || letter < 'A' || letter > 'Z' || item[1] != '=') {
    return named + " is not of the form C=/directory";
  }
  std::string dir = item.substr(2);
  std::string& before = (*entries)[letter - 'A'];
  if (!before.empty()) {
    return named + " names drive " + letter + ": a second time, after {" + before + "}";
  }
  before = item;
  if (dir[0] != '/') {
    return named + " does not name an absolute directory";
  }
  struct stat st;
  if (stat(dir.c_str(), &st) != 0) {
    return named + ": " + dir + ": " + std::strerror(errno);
  }
  if (!S_ISDIR(st.st_mode)) {
    return named + ": " + dir + " is not a directory";
  }
  table->roots[letter - 'A'] = dir;
  return "";
}

/// A table with a bad entry maps no drive at all: a path on a drive then
/// fails as a missing file, and nothing lands where the sysop did not say.
void load_drives() {
  g_drives = DriveTable();
  g_drives.loaded = true;
  g_drives.roots['C' - 'A'] = "/";
  const char* env = std::getenv("TAVROD_DRIVES");
  if (env == nullptr) {
    return;
  }
  std::string table = env;
  std::array<std::string, 26> entries;
  size_t pos = 0;
  while (pos <= table.size() && g_drives.problem.empty()) {
    size_t end = table.find(';', pos);
    if (end == std::string::npos) {
      end = table.size();
    }
    std::string item = table.substr(pos, end - pos);
    if (!item.empty()) {  // "C=/a;" or ";;" leave empty entries
      g_drives.problem = take_drive_entry(item, &g_drives, &entries);
    }
    pos = end + 1;
  }
  if (!g_drives.problem.empty()) {
    g_drives.roots = std::array<std::string, 26>();
  }
}

/// Names of one directory by their upper-case form; each list is kept in
/// byte order so that the first match is the smallest name.
struct DirIndex {
  struct timespec mtime = {0, 0};
  std::unordered_map<std::string, std::vector<std::string>> names;
};

std::unordered_map<std::string, DirIndex> g_index;
long g_scans = 0;
const size_t k_max_indexed_dirs = 512;

bool same_time(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

std::string absolute_dir(const std::string& dir) {
  if (!dir.empty() && dir[0] == '/') {
    return dir;
  }
  char buf[4096];
  if (getcwd(buf, sizeof buf) == nullptr) {
    return dir;
  }
  std::string cwd = buf;
  if (dir.empty() || dir == ".") {
    return cwd;
  }
  return cwd + (cwd == "/" ? "" : "/") + dir;
}

void add_name(DirIndex* index, const std::string& name) {
  std::vector<std::string>& list = index->names[upper_case(name)];
  auto it = std::lower_bound(list.begin(), list.end(), name);
  if (it == list.end() || *it != name) {
    list.insert(it, name);
  }
}

bool scan_dir(const std::string& key, DirIndex* index) {
  DIR* d = opendir(key.c_str());
  if (d == nullptr) {
    return false;
  }
  ++g_scans;
  index->names.clear();
  struct stat st;
  if (fstat(dirfd(d), &st) == 0) {
    index->mtime = st.st_mtim;
  }
  while (struct dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name != "." && name != "..") {
      add_name(index, name);
    }
  }
  closedir(d);
  return true;
}

/// The directory's name for `name` without regard to case, or "".
/// `dir_stat`, when given, is the directory's own stat, just taken.
std::string lookup(const std::string& dir, const std::string& name,
                   const struct stat* dir_stat = nullptr) {
  std::string key = absolute_dir(dir);
  auto it = g_index.find(key);
  if (it == g_index.end()) {
    if (g_index.size() >= k_max_indexed_dirs) {
      g_index.clear();
    }
    DirIndex fresh;
    if (!scan_dir(key, &fresh)) {
      return "";
    }
    it = g_index.emplace(key, std::move(fresh)).first;
  } else {
    // A miss is answered from the index only while the directory is
    // unchanged since we last read it or changed it ourselves.
    auto found = it->second.names.find(upper_case(name));
    bool hit = found != it->second.names.end() && !found->second.empty();
    struct stat st;
    bool unchanged = dir_stat != nullptr ? same_time(dir_stat->st_mtim, it->second.mtime)
                                         : stat(key.c_str(), &st) == 0 &&
                                               same_time(st.st_mtim, it->second.mtime);
    if (hit && unchanged) {
      return found->second.front();
    }
    if (!unchanged && !scan_dir(key, &it->second)) {
      g_index.erase(it);
      return "";
    }
  }
  auto found = it->second.names.find(upper_case(name));
  if (found == it->second.names.end() || found->second.empty()) {
    return "";
  }
  return found->second.front();
}

struct KeptMapping {
  bool active = false;
  std::string path;
  std::string host;
};

KeptMapping g_kept;

std::string join(const std::string& dir, const std::string& name) {
  if (dir.empty()) {
    return name;
  }
  if (dir.back() == '/') {
    return dir + name;
  }
  return dir + "/" + name;
}

}  // namespace

void split_host(const std::string& host, std::string* dir, std::string* name) {
  size_t slash = host.rfind('/');
  if (slash == std::string::npos) {
    *dir = ".";
    *name = host;
  } else {
    *dir = slash == 0 ? "/" : host.substr(0, slash);
    *name = host.substr(slash + 1);
  }
}

std::string drive_table_problem() {
  if (!g_drives.loaded) {
    load_drives();
  }
  return g_drives.problem;
}

std::string drive_root(char letter) {
  if (!g_drives.loaded) {
    load_drives();
  }
  char up = upper_char(letter);
  if (up < 'A' || up > 'Z') {
    return "";
  }
  return g_drives.roots[up - 'A'];
}

bool to_host(const std::string& path, std::string* host) {
  if (g_kept.active && path == g_kept.path) {
    *host = g_kept.host;
    return true;
  }
  struct stat st;
  bool found = false;
  return to_host(path, host, &st, &found);
}

bool to_host(const std::string& path, std::string* host, struct stat* exact_stat, bool* found,
             bool* missing) {
  bool ignored = false;
  if (missing == nullptr) {
    missing = &ignored;
  }
  *missing = false;
  *found = false;
  host->clear();
  std::string base;
  size_t pos = 0;
  if (has_drive(path)) {
    base = drive_root(path[0]);
    if (base.empty()) {
      return false;
    }
    pos = 2;
  } else if (!path.empty() && is_separator(path[0])) {
    base = "/";
  }
  // The common case first: a path without "." or ".." parts that names
  // something as written, in one pass and one look, without taking it apart.
  bool looked = false;
  {
    std::string exact;
    exact.reserve(base.size() + path.size() + 1);
    exact = base;
    bool plain = true;
    size_t parts = 0;
    for (size_t p = pos; p < path.size() && plain;) {
      while (p < path.size() && is_separator(path[p])) {
        ++p;
      }
      size_t end = p;
      while (end < path.size() && !is_separator(path[end])) {
        ++end;
      }
      size_t len = end - p;
      plain = !(len == 1 && path[p] == '.') && !(len == 2 && path[p] == '.' && path[p + 1] == '.');
      if (len > 0 && plain) {
        if (!exact.empty() && exact.back() != '/') {
          exact += '/';
        }
        exact.append(path, p, len);
        ++parts;
      }
      p = end;
    }
    if (plain && parts > 0) {
      looked = true;
      if (lstat(exact.c_str(), exact_stat) == 0) {
        *found = true;
        *host = is_separator(path.back()) ? exact + "/" : exact;
        return true;
      }
    }
  }
  std::vector<std::string> components;
  while (pos < path.size()) {
    while (pos < path.size() && is_separator(path[pos])) {
      ++pos;
    }
    size_t end = pos;
    while (end < path.size() && !is_separator(path[end])) {
      ++end;
    }
    if (end > pos) {
      components.push_back(path.substr(pos, end - pos));
    }
    pos = end;
  }
  if (has_drive(path)) {
    // As on DOS, ".." at the root of a drive stays there: a drive path never
    // leaves its host directory.
    std::vector<std::string> kept;
    for (const std::string& c : components) {
      if (c == "..") {
        if (!kept.empty()) {
          kept.pop_back();
        }
      } else if (c != ".") {
        kept.push_back(c);
      }
    }
    components.swap(kept);
  }
  bool trailing = !path.empty() && is_separator(path.back()) && !components.empty();

  // A plain path was looked at as written already.
  if (!looked) {
    std::string exact = base;
    for (const std::string& c : components) {
      exact = join(exact, c);
    }
    if (exact.empty()) {
      exact = base.empty() ? "." : base;
    }
    if (lstat(exact.c_str(), exact_stat) == 0) {
      *found = true;
      *host = trailing ? exact + "/" : exact;
      return true;
    }
    if (components.empty()) {
      *host = trailing ? exact + "/" : exact;
      return true;
    }
  }
  struct stat st;

  // Only the last component is not there as written (the common case of a
  // file about to be made): one look into its directory.
  std::string result = base;
  size_t exact_parents = 0;
  if (components.size() > 1 || !base.empty()) {
    std::string parent = base;
    for (size_t i = 0; i + 1 < components.size(); ++i) {
      parent = join(parent, components[i]);
    }
    if (!parent.empty() && lstat(parent.c_str(), &st) == 0) {
      exact_parents = components.size() - 1;
      result = parent;
      const std::string& last = components.back();
      if (S_ISDIR(st.st_mode) && last != "." && last != "..") {
        // The name itself was just found missing: only the index is asked.
        std::string match = lookup(parent, last, &st);
        std::string full = join(parent, match.empty() ? last : match);
        *missing = match.empty();
        *host = trailing ? full + "/" : full;
        return true;
      }
    }
  }

  // Otherwise match each component without regard to case.
  bool parent_exists = true;
  for (size_t i = exact_parents; i < components.size(); ++i) {
    const std::string& c = components[i];
    std::string next = join(result, c);
    if (parent_exists && c != "." && c != ".." && lstat(next.c_str(), &st) != 0) {
      std::string match = lookup(result.empty() ? "." : result, c);
      if (match.empty()) {
        parent_exists = false;
      } else {
        next = join(result, match);
      }
    }
    result = next;
  }
  *missing = !parent_exists;
  *host = trailing ? result + "/" : result;
  return true;
}

void keep_mapping(const std::string& path) {
  g_kept = KeptMapping();
  std::string host;
  struct stat st;
  bool found = false;
  if (to_host(path, &host, &st, &found) && found) {
    g_kept = {true, path, host};
  }
}

void forget_kept_mapping() { g_kept = KeptMapping(); }

std::string host_path(const std::string& path) {
  std::string host;
  to_host(path, &host);
  return host;
}

void reset_host_mapping() {
  forget_kept_mapping();
  g_drives.loaded = false;
  g_index.clear();
}

void index_note_created(const std::string& host) {
  std::string dir, name;
  split_host(host, &dir, &name);
  auto it = g_index.find(absolute_dir(dir));
  if (it == g_index.end()) {
    return;
  }
  add_name(&it->second, name);
  struct stat st;
  if (stat(it->first.c_str(), &st) == 0) {
    it->second.mtime = st.st_mtim;
  }
}

void index_note_removed(const std::string& host) {
  // The kept path or a directory above it; a relative path may name either.
  const std::string& kept = g_kept.host;
  bool above = !host.empty() && kept.compare(0, host.size(), host) == 0 &&
               (kept.size() == host.size() || kept[host.size()] == '/' || host.back() == '/');
  if (g_kept.active && (above || host[0] != '/' || kept[0] != '/')) {
    forget_kept_mapping();
  }
  std::string dir, name;
  split_host(host, &dir, &name);
  auto it = g_index.find(absolute_dir(dir));
  if (it == g_index.end()) {
    return;
  }
  auto found = it->second.names.find(upper_case(name));
  if (found != it->second.names.end()) {
    auto& list = found->second;
    list.erase(std::remove(list.begin(), list.end(), name), list.end());
  }
  struct stat st;
  if (stat(it->first.c_str(), &st) == 0) {
    it->second.mtime = st.st_mtim;
  }
}

long index_scan_count() { return g_scans; }

}  // namespace dos
