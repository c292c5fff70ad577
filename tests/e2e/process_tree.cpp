/*
 * Waits out the processes that a killed run leaves behind. adopt_orphans has to run before their
 * parent dies, since an orphan that has already gone to another parent is never reported by
 * waitpid here. Once adopted, leftovers count as children both for waitpid and for the parent
 * field in /proc.
 */
#include "tests/e2e/process_tree.h"

#include <dirent.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <sstream>
#include <string>

#include "tests/support/test_support.h"

namespace e2e {

void adopt_orphans() { prctl(PR_SET_CHILD_SUBREAPER, 1); }

namespace {

/// The children still there, one line each (pid, state, command line), on
/// standard output: a wait that gives up says what it waited for.
void show_children() {
  DIR* proc = opendir("/proc");
  if (proc == nullptr) {
    return;
  }
  const std::string self = std::to_string(getpid());
  while (struct dirent* e = readdir(proc)) {
    std::string name = e->d_name;
    if (name.find_first_not_of("0123456789") != std::string::npos) {
      continue;
    }
    std::string stat = testing_support::read_file("/proc/" + name + "/stat");
    // The command name stands in parentheses and may itself hold spaces or ')', so the fields are
    // counted from the last one: "7 (a) b) S 1" leaves "S 1".
    size_t paren = stat.rfind(')');
    if (paren == std::string::npos || paren + 4 >= stat.size()) {
      continue;
    }
    std::istringstream fields(stat.substr(paren + 2));
    std::string state, parent;
    fields >> state >> parent;
    if (parent != self) {
      continue;
    }
    std::string cmdline = testing_support::read_file("/proc/" + name + "/cmdline");
    std::replace(cmdline.begin(), cmdline.end(), '\0', ' ');
    std::string wchan = testing_support::read_file("/proc/" + name + "/wchan");
    printf("[ still  ] pid %s state %s in %s: %s\n", name.c_str(), state.c_str(), wchan.c_str(),
           cmdline.c_str());
  }
  closedir(proc);
}

}  // namespace

bool wait_for_descendants(int seconds) {
  // 100 rounds of 10 ms make a second, so 30 allows 3000 polls; a reaped child uses up a round
  // without the sleep.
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
  show_children();
  return false;
}

bool process_ended(int pid) {
  std::string stat = testing_support::read_file("/proc/" + std::to_string(pid) + "/stat");
  size_t paren = stat.rfind(')');
  return stat.empty() || (paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] == 'Z');
}

}  // namespace e2e
