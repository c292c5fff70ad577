/*
 * Carries out file-system calls on paths in DOS form. An operation first has to_host turn its path
 * into a host path, then makes the system call and hands back 0, an errno value or a plain
 * "missing" result. Questions about what a path names go through look, which reuses the stat made
 * during the mapping where it can. Operations that add or remove a name tell the host index after
 * the call has succeeded; make_host_dir leaves that to its caller. The start directory is kept as
 * an open descriptor and must be noted before it can be returned to.
 */
#include "tavrod/dos/file_ops.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "tavrod/dos/file.h"
#include "tavrod/dos/host_path.h"
#include "tavrod/dos/path_text.h"

namespace dos {

FileType type_of(mode_t mode) {
  if (S_ISREG(mode)) {
    return FileType::Regular;
  }
  if (S_ISDIR(mode)) {
    return FileType::Directory;
  }
  if (S_ISLNK(mode)) {
    return FileType::Symlink;
  }
  return FileType::Other;
}

namespace {

// Trailing slashes go first, so "/a/b/" gives "/a", while "/a" gives "/" and a bare "a" gives ".".
// The loop stops at one character, which keeps the root itself.
std::string parent_of(const std::string& host) {
  std::string h = host;
  while (h.size() > 1 && h.back() == '/') {
    h.pop_back();
  }
  size_t slash = h.rfind('/');
  if (slash == std::string::npos) {
    return ".";
  }
  return slash == 0 ? "/" : h.substr(0, slash);
}

/// The stat (or with `follow` false the lstat) of what `path` names; where
/// the mapping has already looked at the name as written, that look serves.
bool look(const std::string& path, bool follow, std::string* host, struct stat* st) {
  bool found = false, missing = false;
  if (!to_host(path, host, st, &found, &missing)) {
    return false;
  }
  // The mapping's look does not follow links, so for a link with `follow` set it describes the
  // wrong file and a fresh stat is needed.
  if (found && (!follow || !S_ISLNK(st->st_mode))) {
    return true;
  }
  if (missing) {
    // No system call failed here, so errno is set by hand; dir_state reads it to tell a missing
    // name from an unreadable one.
    errno = ENOENT;
    return false;
  }
  return (follow ? stat(host->c_str(), st) : lstat(host->c_str(), st)) == 0;
}

}  // namespace

FileType file_type(const std::string& path) {
  std::string host;
  struct stat st;
  // A link that leads nowhere also counts as Missing, since stat follows it and fails.
  if (!look(path, true, &host, &st)) {
    return FileType::Missing;
  }
  return type_of(st.st_mode);
}

FileType link_type(const std::string& path) {
  std::string host;
  return link_type(path, &host);
}

FileType link_type(const std::string& path, std::string* host) {
  struct stat st;
  if (!look(path, false, host, &st)) {
    return FileType::Missing;
  }
  return type_of(st.st_mode);
}

bool is_regular_file(const std::string& path) { return file_type(path) == FileType::Regular; }
bool is_directory(const std::string& path) { return file_type(path) == FileType::Directory; }

int remove_file(const std::string& path) {
  std::string host;
  if (!to_host(path, &host)) {
    return ENOENT;
  }
  if (unlink(host.c_str()) != 0) {
    return errno;
  }
  // Noted after the unlink has worked; noted earlier, a failed removal would leave the index
  // without a name that is still on disk.
  index_note_removed(host);
  return 0;
}

int rename_file(const std::string& from, const std::string& to) {
  std::string a, b;
  if (!to_host(from, &a) || !to_host(to, &b)) {
    return ENOENT;
  }
  if (rename(a.c_str(), b.c_str()) != 0) {
    return errno;
  }
  index_note_removed(a);
  index_note_created(b);
  return 0;
}

int rename_no_replace(const std::string& from, const std::string& to) {
  std::string a, b;
  if (!to_host(from, &a) || !to_host(to, &b)) {
    return ENOENT;
  }
  return rename_hosts_no_replace(a, b);
}

int rename_hosts_no_replace(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) {
    return ENOENT;
  }
  // The kernel checks for the name and renames in one step, so no other process can create `b` in
  // between.
  if (renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_NOREPLACE) != 0) {
    // EINVAL can also mean a directory moved into itself; the way below then returns EINVAL again,
    // because it takes regular files alone.
    if (errno != EINVAL && errno != ENOSYS) {
      return errno;
    }
    // A file system without the flag: a new link fails where the name is
    // taken, and the old name goes only once the new one stands.
    struct stat st;
    if (lstat(a.c_str(), &st) != 0) {
      return errno;
    }
    if (!S_ISREG(st.st_mode) || link(a.c_str(), b.c_str()) != 0) {
      return S_ISREG(st.st_mode) ? errno : EINVAL;
    }
    unlink(a.c_str());
  }
  index_note_removed(a);
  index_note_created(b);
  return 0;
}

int make_dir(const std::string& path) {
  std::string host;
  if (!to_host(path, &host)) {
    return ENOENT;
  }
  int err = make_host_dir(host);
  if (err == 0) {
    index_note_created(host);
  }
  return err;
}

int make_host_dir(const std::string& host) {
  return mkdir(host.c_str(), 0777) == 0 ? 0 : errno;
}

int remove_dir(const std::string& path) {
  std::string host;
  if (!to_host(path, &host)) {
    return ENOENT;
  }
  if (rmdir(host.c_str()) != 0) {
    return errno;
  }
  index_note_removed(host);
  return 0;
}

bool same_file_system(const std::string& a, const std::string& b) {
  std::string ha, hb;
  if (!to_host(a, &ha) || !to_host(b, &hb)) {
    return false;
  }
  struct stat sa, sb;
  // `b` may not exist yet, so the device is taken from its parent: for "/w/new" that is "/w".
  if (stat(ha.c_str(), &sa) != 0 || stat(parent_of(hb).c_str(), &sb) != 0) {
    return false;
  }
  return sa.st_dev == sb.st_dev;
}

int get_file_time(const std::string& path, FileTime* time) {
  std::string host;
  struct stat st;
  if (!look(path, true, &host, &st)) {
    return ENOENT;
  }
  time->mtime = st.st_mtim;
  return 0;
}

int get_file_size_and_time(const std::string& path, long long* size, FileTime* time) {
  std::string host;
  struct stat st;
  if (!look(path, false, &host, &st)) {
    return ENOENT;
  }
  if (!S_ISREG(st.st_mode)) {
    return EINVAL;
  }
  *size = st.st_size;
  time->mtime = st.st_mtim;
  return 0;
}

int set_file_time(const std::string& path, const FileTime& time) {
  std::string host;
  if (!to_host(path, &host)) {
    return ENOENT;
  }
  struct timespec times[2];
  times[0].tv_sec = 0;
  // The kernel leaves the access time as it is and ignores the seconds beside this mark.
  times[0].tv_nsec = UTIME_OMIT;
  times[1] = time.mtime;
  if (utimensat(AT_FDCWD, host.c_str(), times, 0) != 0) {
    return errno;
  }
  return 0;
}

int set_file_time_now(const std::string& path) {
  FileTime now;
  // This is a mark, not a time: set_file_time passes it on unchanged and the kernel puts in its
  // own clock.
  now.mtime.tv_nsec = UTIME_NOW;
  return set_file_time(path, now);
}

std::string file_identity(const std::string& path) {
  long long size = 0;
  FileTime time;
  return file_identity(path, &size, &time);
}

std::string file_identity(const std::string& path, long long* size, FileTime* time) {
  std::string host;
  struct stat st;
  if (!look(path, false, &host, &st)) {
    return "";
  }
  *size = st.st_size;
  time->mtime = st.st_mtim;
  return identity_text(st);
}

DosDate dos_date(const FileTime& time) {
  DosDate d;
  struct tm tm;
  time_t t = time.mtime.tv_sec;
  // A time that cannot be converted gives the defaults of DosDate, 1 January 1980.
  if (localtime_r(&t, &tm) == nullptr) {
    return d;
  }
  // The C library counts years from 1900 and months from 0, so August 1995 arrives as 95 and 7.
  d.year = tm.tm_year + 1900;
  d.month = tm.tm_mon + 1;
  d.day = tm.tm_mday;
  d.hour = tm.tm_hour;
  d.minute = tm.tm_min;
  d.second = tm.tm_sec;
  return d;
}

DirState dir_state(const std::string& path) {
  std::string host;
  struct stat st;
  if (!look(path, false, &host, &st)) {
    return host.empty() || errno == ENOENT ? DirState::missing : DirState::unreadable;
  }
  // Links are sorted out before opendir, which would follow one and report on the directory behind
  // it.
  if (S_ISLNK(st.st_mode)) {
    return DirState::link;
  }
  if (!S_ISDIR(st.st_mode)) {
    return DirState::other;
  }
  DIR* d = opendir(host.c_str());
  if (d == nullptr) {
    return DirState::unreadable;
  }
  DirState state = DirState::empty;
  while (struct dirent* e = readdir(d)) {
    if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) {
      state = DirState::full;
      break;
    }
  }
  closedir(d);
  return state;
}

Identity identity_of(const std::string& path) {
  Identity id;
  std::string host;
  struct stat st;
  if (!look(path, false, &host, &st)) {
    return id;
  }
  id.type = type_of(st.st_mode);
  id.dev = st.st_dev;
  id.ino = st.st_ino;
  // The seconds are widened before the multiplication so that it is done in 64 bits; 2 s and 5 ns
  // give 2000000005.
  id.changed_ns = static_cast<long long>(st.st_ctim.tv_sec) * 1000000000LL + st.st_ctim.tv_nsec;
  id.links = st.st_nlink;
  return id;
}

std::string resolved_dir(const std::string& path) {
  std::string host;
  if (!to_host(path, &host) || host.empty()) {
    return "";
  }
  char resolved[PATH_MAX];
  return realpath(host.c_str(), resolved) != nullptr ? resolved : "";
}

long long now_ns() {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

namespace {
int g_start_dir = -1;
}  // namespace

void note_start_directory() {
  if (g_start_dir < 0) {
    // A descriptor still leads back after the directory has been renamed, which a stored path
    // would not. It stays open for the run but is not passed on to programs started with exec.
    g_start_dir = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  }
}

bool return_to_start_directory() { return g_start_dir >= 0 && fchdir(g_start_dir) == 0; }

std::string current_directory() {
  char buf[4096];
  if (getcwd(buf, sizeof buf) == nullptr) {
    return "";
  }
  return buf;
}

int change_directory(const std::string& path) {
  std::string host;
  if (!to_host(path, &host)) {
    return ENOENT;
  }
  if (chdir(host.c_str()) != 0) {
    return errno;
  }
  return 0;
}

std::string path_join(const std::string& dir, const std::string& name) {
  // "C:" gets no backslash because "C:X" is relative to the drive's current directory, while
  // "C:\X" would name the root.
  if (dir.empty() || is_separator(dir.back()) || (dir.size() == 2 && has_drive(dir))) {
    return dir + name;
  }
  // A host path written with slashes goes on with slashes.
  bool slashes = dir.find('/') != std::string::npos && dir.find('\\') == std::string::npos;
  // A directory with both kinds of separator, or with neither, gets the backslash: "WORK" and "X"
  // give "WORK\X".
  return dir + (slashes ? "/" : "\\") + name;
}

}  // namespace dos
