#include "tests/e2e/process_tree.h"

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "tests/support/test_support.h"

namespace e2e {

void adopt_orphans() { prctl(PR_SET_CHILD_SUBREAPER, 1); }

bool wait_for_descendants(int seconds) {
  for (int i = 0; i < seconds * 100; ++i) {
    int status = 0;
    pid_t pid = waitpid(-1, &status, WNOHANG);
    if (pid < 0 && errno == ECHILD) {
      return true;
    }
    if (pid == 0) {
      usleep(10000);
    }
  }
  return false;
}

bool process_ended(int pid) {
  std::string stat = testing_support::read_file("/proc/" + std::to_string(pid) + "/stat");
  size_t paren = stat.rfind(')');
  return stat.empty() || (paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] == 'Z');
}

}  // namespace e2e
