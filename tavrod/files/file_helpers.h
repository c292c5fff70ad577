// Small operations on DOS-form paths and files that the loop, the
// pipeline, the archive commands and the list moves share.
#pragma once

#include <string>

#include "tavrod/dos/file_ops.h"

/// Gives the path the extension `ext` (at most three characters; leading
/// dots skipped), turning every "/" into "\": FILE.HA becomes FILE.ZIP,
/// C:\UP.LOAD\README becomes C:\UP.LOAD\README.ZIP.
void change_extension(std::string& path, const std::string& ext);

/// Name and extension of a path: C:\UPLOAD\FILE.ZIP gives FILE.ZIP.
std::string strip_path(const std::string& path);

/// Size of the file in bytes; 0 when it cannot be opened.
long long file_size(const std::string& path);

/// Writes the file's date as "%u-%02u-%02u" (month, day, year modulo 100)
/// into `date` (9 bytes). Returns the number of characters written, 0
/// when the file cannot be opened (then `date` is left as it was).
int file_date_text(const std::string& path, char* date);

/// The two at once, from one look at the file: its size (0 when it cannot
/// be had) and, when it can, its date into `date`. False when it cannot.
bool file_size_and_date(const std::string& path, long long* size, char* date);
/// The date text of a modification time already looked at.
void file_date_of(const dos::FileTime& time, char* date);

/// Removes a directory with everything in it; 0 or -1. Never follows a
/// symbolic link out of the tree.
int remove_tree(const std::string& dir);

/// Removes every file (not the subdirectories) of a directory; nonzero
/// once the directory listing is exhausted, as the DOS search returned.
int delete_dir_files(const std::string& dir);
