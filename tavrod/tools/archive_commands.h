// Unpacking an upload into the work directory, repacking it, and the small
// file operations those commands need.
#pragma once

#include <string>

/// Results of unpack_upload that are no verdict on the upload.
const int k_unpack_not_started = -2;  // the unpacker or its tool is missing
const int k_unpack_no_room = -3;      // the work directory could not take it
const int k_unpack_no_resources = -4; // no process slot or memory to run it

/// The unpackers' exit status for a work directory that could not take the
/// files (full, read-only, gone): EX_TEMPFAIL of sysexits.h, "try again
/// later", since the upload may be as good as any.
const int k_unpacker_no_room_status = 75;

/// The unpackers' exit status for a tool they could not start for want of a
/// process slot or memory: EX_OSERR of sysexits.h.
const int k_unpacker_no_resources_status = 71;

/// 0 when the upload's content is in the work directory; the unpacker's
/// nonzero exit code; -1 when the copy, a rename or a directory step
/// failed; k_unpack_not_started when the unpacker could not be started or
/// its tool is missing (exit status 127, as shells say), k_unpack_no_room
/// when the work directory could not take the content, k_unpack_no_resources
/// when the machine had no process slot or memory to run it or its tool. Ends the process
/// with status 8 when a rename or directory change cannot be undone.
int unpack_upload(const std::string& path, int kind);

/// Copies the upload into the work directory under its own name (`*copy`
/// gets the copy's path): 0, k_unpack_no_room when the work directory
/// could not take it, -1 when it could not be read or was empty.
int copy_into_work_dir(const std::string& upload, std::string* copy = nullptr);

/// Packs the work directory into the archive `target` (DOS form, drive
/// remapped) of kind `repack_kind`. The packer's exit code, or -1.
int repack_upload(const std::string& target, int repack_kind);

/// Copies `old_path` to `new_path` directly (no command interpreter), with
/// the capture window around it. The new file's size, 0 when it is not
/// there, -1 when the copy could not be made.
long long shell_copy(const std::string& new_path, const std::string& old_path);

/// Enters a directory; 0 or -1.
int change_dir(const std::string& path);
