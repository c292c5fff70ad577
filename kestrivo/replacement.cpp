#include "kestrivo/replacement.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

namespace kestrivo {
namespace {

const char* const k_temp_name = "KESTRIVO.$$$";

// The temporary file that a fatal signal removes, so that a stopped run
// leaves nothing behind that would refuse the next one.
std::atomic<const char*> g_temp_to_remove{nullptr};
std::atomic<int> g_temp_fd{-1};

/// True while `path` itself (not a link's target) is the file open as
/// `fd`. Only calls that a signal handler may make.
bool names_fd(const char* path, int fd) {
  struct stat held;
  struct stat named;
  return fstat(fd, &held) == 0 && lstat(path, &named) == 0 && held.st_dev == named.st_dev &&
         held.st_ino == named.st_ino;
}

void remove_temp_and_die(int sig) {
  const char* path = g_temp_to_remove.load();
  int fd = g_temp_fd.load();
  if (path != nullptr && names_fd(path, fd)) {
    unlink(path);
  }
  raise(sig);  // SA_RESETHAND: the default action now ends the process
}

void install_signal_cleanup() {
  static bool installed = false;
  if (installed) {
    return;
  }
  installed = true;
  struct sigaction sa = {};
  sa.sa_handler = remove_temp_and_die;
  sa.sa_flags = SA_RESETHAND;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
    struct sigaction old = {};
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler != SIG_IGN) {
      sigaction(sig, &sa, nullptr);
    }
  }
  // A file size limit is a write error like a full disk, not a reason to die.
  signal(SIGXFSZ, SIG_IGN);
}

// The signals of install_signal_cleanup, held back while the temporary file
// changes its name or goes.
struct SignalsHeld {
  SignalsHeld() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
      sigaddset(&set, sig);
    }
    sigprocmask(SIG_BLOCK, &set, &old);
  }
  ~SignalsHeld() { sigprocmask(SIG_SETMASK, &old, nullptr); }
  sigset_t old;
};

/// Creates the temporary file, which must not exist in any form, and locks
/// it: it is ours for as long as it exists, and its lock tells every other
/// program so.
int create_locked(const std::string& path) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
  if (fd < 0) {
    return -1;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Another program holds it already, so it is no longer ours to remove.
    close(fd);
    return -1;
  }
  return fd;
}

std::string temp_path_beside(const std::string& target) {
  size_t slash = target.rfind('/');
  if (slash == std::string::npos) {
    return k_temp_name;
  }
  return target.substr(0, slash + 1) + k_temp_name;
}

}  // namespace

int replacement_begin(const std::string& target, const struct stat& target_stat,
                      Replacement* r) {
  install_signal_cleanup();
  r->target = target;
  r->temp_path = temp_path_beside(target);
  {
    // A signal between the make and the note would leave the file behind.
    SignalsHeld held;
    r->fd = create_locked(r->temp_path);
    if (r->fd < 0) {
      return -1;
    }
    g_temp_fd.store(r->fd);
    g_temp_to_remove.store(r->temp_path.c_str());
  }
  if (fchown(r->fd, target_stat.st_uid, target_stat.st_gid) != 0) {
    // Only root may give a file away; the file is then ours.
  }
  if (fchmod(r->fd, target_stat.st_mode & 07777) != 0) {
    replacement_discard(r);
    return -1;
  }
  return 0;
}

int replacement_commit(Replacement* r) {
  // Still locked while it is renamed; a name that no longer leads to our
  // copy is not put over the target.
  if (fsync(r->fd) == 0) {
    SignalsHeld held;
    if (names_fd(r->temp_path.c_str(), r->fd) && rename(r->temp_path.c_str(), r->target.c_str()) == 0) {
      g_temp_to_remove.store(nullptr);
      close(r->fd);
      r->fd = -1;
      return 0;
    }
  }
  replacement_discard(r);
  return -1;
}

void replacement_discard(Replacement* r) {
  SignalsHeld held;
  // Removed before its lock goes, and only while the name is still ours.
  if (r->fd >= 0 && names_fd(r->temp_path.c_str(), r->fd)) {
    unlink(r->temp_path.c_str());
  }
  g_temp_to_remove.store(nullptr);
  if (r->fd >= 0) {
    close(r->fd);
    r->fd = -1;
  }
}

}  // namespace kestrivo
