/*
 * Adds an entry under an exclusive lock, starting over until the locked file is also the one the
 * name leads to.
 */
#include "tests/e2e/bbs_side.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/e2e/bbs_fixture.h"

namespace e2e {

bool bbs_append(const std::string& path, const std::string& text, int* restarts) {
  std::string dos = to_dos(text);
  for (;;) {
    int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
      return false;
    }
    struct stat held, named;
    if (flock(fd, LOCK_EX) != 0 || fstat(fd, &held) != 0) {
      close(fd);
      return false;
    }
    if (stat(path.c_str(), &named) != 0 || named.st_dev != held.st_dev ||
        named.st_ino != held.st_ino) {
      close(fd);  // a new list took the name: append to that one
      if (restarts != nullptr) {
        ++*restarts;
      }
      continue;
    }
    // A short write counts as a failure, but the file is closed first either way, which also gives
    // up the lock.
    bool ok = write(fd, dos.data(), dos.size()) == static_cast<ssize_t>(dos.size());
    return close(fd) == 0 && ok;
  }
}

}  // namespace e2e
