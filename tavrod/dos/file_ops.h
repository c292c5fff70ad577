// File-system operations on DOS-form paths. Each maps its path through the
// host mapping; results are 0 or an errno value.
#pragma once

#include <sys/types.h>

#include <ctime>
#include <string>

namespace dos {

enum class FileType { Missing, Regular, Directory, Symlink, Other };

/// The type of a file of mode `mode` (as stat gives it).
FileType type_of(mode_t mode);

/// What the path names; follows symbolic links (DOS has none to see).
FileType file_type(const std::string& path);
/// What the path names itself, a symbolic link shown as a link.
FileType link_type(const std::string& path);
/// The same, also giving the host path it was mapped to.
FileType link_type(const std::string& path, std::string* host);
bool is_regular_file(const std::string& path);
bool is_directory(const std::string& path);

int remove_file(const std::string& path);
int rename_file(const std::string& from, const std::string& to);
/// A rename that never replaces anything at `to`: EEXIST when the name is
/// taken (in any case of letters, as the host mapping matches names).
int rename_no_replace(const std::string& from, const std::string& to);
/// The same for two host paths that the caller has just mapped.
int rename_hosts_no_replace(const std::string& from_host, const std::string& to_host);
/// EEXIST when the directory is already there.
int make_dir(const std::string& path);
/// The same for a host path that the caller mapped already (and keeps for
/// the run), so that it is not mapped again for every upload; the index of
/// its parent is left to be read again when next needed.
int make_host_dir(const std::string& host);
int remove_dir(const std::string& path);

/// True when `a` and the directory that holds (or would hold) `b` lie on one
/// file system, so that a rename between them is possible.
bool same_file_system(const std::string& a, const std::string& b);

/// A file's modification time, exact to the nanosecond.
struct FileTime {
  struct timespec mtime = {0, 0};
};

int get_file_time(const std::string& path, FileTime* time);
/// Size and modification time of a regular file, in one look (a link is
/// not followed); ENOENT, or EINVAL for anything but a regular file.
int get_file_size_and_time(const std::string& path, long long* size, FileTime* time);
/// Sets the modification time back; the access time is left alone.
int set_file_time(const std::string& path, const FileTime& time);
/// Sets the modification time to now; the access time is left alone.
int set_file_time_now(const std::string& path);

/// Which file a name stands for at a moment, to tell later whether it is
/// still that file: device, inode, size and modification time, as one text
/// ("" for a name that names nothing).
std::string file_identity(const std::string& path);
/// The same look, also giving the size and modification time it saw.
std::string file_identity(const std::string& path, long long* size, FileTime* time);

/// The DOS view of a file date: local calendar time of the mtime.
struct DosDate {
  int year = 1980;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
};
DosDate dos_date(const FileTime& time);

/// One entry of a directory listing (dos::walk_tree). `type` is the
/// entry's own type (a symbolic link is a link, never what it points to);
/// `links` is its hard-link count.
struct DirEntry {
  std::string name;
  FileType type = FileType::Missing;
  nlink_t links = 0;
};

/// What a directory holds, looked at without following a link.
enum class DirState { missing, empty, full, link, other, unreadable };
DirState dir_state(const std::string& path);

/// What a path names itself (a link as a link): its type, device, inode
/// and the time of its last change (ctime) in nanoseconds.
struct Identity {
  FileType type = FileType::Missing;
  dev_t dev = 0;
  ino_t ino = 0;
  long long changed_ns = 0;
  nlink_t links = 0;  // its hard-link count
};
Identity identity_of(const std::string& path);

/// The host directory `path` names with every link resolved (realpath);
/// "" when it does not exist.
std::string resolved_dir(const std::string& path);

/// The wall clock in nanoseconds, the clock of file times.
long long now_ns();

/// Notes the current directory once; later calls return to it, whatever
/// the run did meanwhile (false when it cannot be entered).
void note_start_directory();
bool return_to_start_directory();

/// The current directory (host form) and changing it.
std::string current_directory();
int change_directory(const std::string& path);

/// Joins a directory and a name in DOS form, adding a backslash unless the
/// directory already ends in a separator (or is empty or a bare drive).
std::string path_join(const std::string& dir, const std::string& name);

}  // namespace dos
