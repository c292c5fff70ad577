/*
 * Edits DOS-form path text and answers size, date and removal requests through the dos functions.
 * The path edits work on the string alone and never look at the disk. All date text comes from
 * write_date, so a date reads the same whichever function gave it.
 */
#include "tavrod/files/file_helpers.h"

#include <cstdio>

#include "tavrod/dos/file.h"
#include "tavrod/dos/file_ops.h"
#include "tavrod/dos/path_text.h"
#include "tavrod/dos/tree.h"

void change_extension(std::string& path, const std::string& ext) {
  // Must come first: the search for the last separator below knows only the backslash.
  for (char& c : path) {
    if (c == '/') {
      c = '\\';
    }
  }
  size_t dot = path.rfind('.');
  size_t slash = path.rfind('\\');
  // A dot counts only after the last backslash: in C:\UP.LOAD\README the dot is at 5 and the
  // backslash at 10, so the name has no extension and gets a dot.
  if (dot != std::string::npos && (slash == std::string::npos || slash < dot)) {
    path.erase(dot + 1);
  } else {
    path += '.';
  }
  size_t start = 0;
  while (start < ext.size() && ext[start] == '.') {
    ++start;
  }
  // An empty or all-dots `ext` adds nothing here, and the path ends in its dot.
  path += ext.substr(start, 3);
}

std::string strip_path(const std::string& path) {
  dos::PathParts parts = dos::split_path(path);
  return parts.name + parts.ext;
}

long long file_size(const std::string& path) {
  // Share 64 denies nothing and takes no lock.
  std::unique_ptr<dos::File> f = dos::open_file(path, "rb", dos::k_share_deny_none);
  if (!f) {
    return 0;
  }
  return f->size();
}

namespace {

int write_date(const dos::FileTime& time, char* date) {
  dos::DosDate d = dos::dos_date(time);
  // Two year digits keep the 8 characters of the lists' month-day-year form.
  return snprintf(date, 9, "%u-%02u-%02u", static_cast<unsigned>(d.month),
                  static_cast<unsigned>(d.day), static_cast<unsigned>(d.year % 100));
}

}  // namespace

int file_date_text(const std::string& path, char* date) {
  // Nothing is read from the handle; the open only decides whether there is a date to give.
  std::unique_ptr<dos::File> f = dos::open_file(path, "rb", dos::k_share_deny_none);
  if (!f) {
    return 0;
  }
  dos::FileTime time;
  if (dos::get_file_time(path, &time) != 0) {
    return 0;
  }
  return write_date(time, date);
}

void file_date_of(const dos::FileTime& time, char* date) { write_date(time, date); }

bool file_size_and_date(const std::string& path, long long* size, char* date) {
  dos::FileTime time;
  *size = 0;
  if (dos::get_file_size_and_time(path, size, &time) != 0) {
    return false;
  }
  write_date(time, date);
  return true;
}

int remove_tree(const std::string& dir) { return dos::remove_tree(dir) == 0 ? 0 : -1; }

int delete_dir_files(const std::string& dir) {
  dos::delete_dir_files(dir);
  return 1;
}
