/*
 * Opens a file under the LOCK settings, trying again once a second while another program holds it,
 * and puts an open's errno into words.
 */
#include "tavrod/lists/shared_open.h"

#include <cerrno>
#include <cstring>
#include <chrono>
#include <ctime>
#include <thread>

#include "tavrod/config/config.h"

std::unique_ptr<dos::File> open_shared(const std::string& path, const char* mode, int share,
                                       int* err_out) {
  int ignored = 0;
  int& err = err_out != nullptr ? *err_out : ignored;
  if (g_config.LockOff) {
    return dos::open_file(path, mode, dos::k_share_deny_none, &err);
  }
  time_t first_refusal = 0;
  bool refused = false;
  for (;;) {
    err = 0;
    std::unique_ptr<dos::File> file = dos::open_file(path, mode, share, &err);
    if (file) {
      return file;
    }
    // Only a held lock is worth waiting for; a missing file fails at once.
    if (err != EWOULDBLOCK || !g_config.LockWait) {
      return nullptr;
    }
    time_t now = time(nullptr);
    if (!refused) {
      refused = true;
      first_refusal = now;
    } else if (now - first_refusal > g_config.LockWaitSeconds) {
      // The limit must be exceeded, in whole seconds: with 1, a refusal at second 1 waits again
      // and one at 2 gives up.
      return nullptr;
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
  }
}

std::string open_failure_text(int err) {
  if (err == EWOULDBLOCK) {
    return "locked by another program";
  }
  return std::strerror(err != 0 ? err : ENOENT);
}
