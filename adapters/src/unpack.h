// The unpack step that every unpacking adapter shares. The archive is
// listed and its names checked first; it is unpacked into a fresh
// directory inside the work directory, what came out is checked, and only
// then it moves into place: a refused archive leaves nothing behind.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "adapters/src/staging.h"
#include "adapters/src/status.h"

namespace adapter {

/// The upload, open: its path as given and where the archive begins in it
/// (behind the program of a self-extracting one). The list step finds the
/// beginning, or the name a tool is to read (`input`), for the unpack step.
struct Upload {
  std::string path;
  int fd = -1;
  uint64_t start = 0;
  std::string input;
};

/// A descriptor closed when it goes out of scope.
struct Fd {
  int fd = -1;
  Fd() = default;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0) {
      close(fd);
    }
  }
};

struct ListedEntry {
  std::string name;
  bool dir = false;
  std::string symlink;   // the target of a symbolic link
  std::string hardlink;  // the entry a hard link names
  uint64_t size = 0;     // as the archive declares it
};

/// Where an unpacker writes: `out`, a directory of its own in the staging
/// directory, at most `limit` bytes.
struct UnpackTarget {
  const Staging* staging;
  std::string out;
  int out_fd;
  uint64_t limit;
};

struct Unpacker {
  std::function<Status(Upload*, const Staging&, std::vector<ListedEntry>*)> list;
  std::function<Status(const Upload&, const UnpackTarget&)> extract;
};

/// Unpacks `archive` into the directory `work`.
Status unpack_archive(const std::string& archive, const std::string& work, const Unpacker& unpacker);

/// A bad archive: "refused the archive ARCHIVE: REASON".
Status refused_archive(const std::string& archive, const std::string& reason);

/// Sorts out a write that failed: when the work directory is gone or full
/// (of bytes or of inodes; `error`, the errno when known, is ENOSPC or
/// EDQUOT), or a file met our caller's file size limit, the archive is not
/// to blame (75); otherwise it is (1, with `message`). A tool's error is not
/// known: its staging files, still there, show how full the disk is.
Status write_failed(const UnpackTarget& target, const std::string& message, int error = 0);

}  // namespace adapter
