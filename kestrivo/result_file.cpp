#include "kestrivo/result_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace kestrivo {
namespace {

// A file of one name only: writing one with more names would change a
// file elsewhere.
bool is_plain_file(const struct stat& st) { return S_ISREG(st.st_mode) && st.st_nlink <= 1; }

// Opens the result file emptied, or -1. What is there already is looked at
// before it is opened, since opening a device or a FIFO can act on it.
int open_result_file(const std::string& path) {
  struct stat st;
  int fd;
  if (lstat(path.c_str(), &st) == 0) {
    if (!is_plain_file(st)) {
      return -1;
    }
    fd = open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  } else if (errno == ENOENT) {
    fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
  } else {
    return -1;
  }
  if (fd < 0) {
    return -1;
  }
  // Something else may have taken the name between the look and the open.
  if (fstat(fd, &st) != 0 || !is_plain_file(st) || ftruncate(fd, 0) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

void write_result(const std::string& path, const ImageInfo& info) {
  int fd = open_result_file(path);
  if (fd < 0) {
    return;
  }
  // Some twenty bytes into a plain file: nothing to gain from checking.
  dprintf(fd, "%d\r\n%d\r\n%d\r\n", info.width, info.height, info.colours);
  close(fd);
}

}  // namespace kestrivo
