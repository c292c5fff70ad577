// One program for every adapter: the name it was started by ("pkunzip", or
// "PKUNZIP.EXE" as Tavrod passes it) picks the DOS program it stands in for.
#include <unistd.h>

#include <clocale>
#include <string>
#include <vector>

#include "adapters/src/roles.h"
#include "adapters/src/signals.h"
#include "adapters/src/status.h"

namespace {

std::string own_file_name() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

}  // namespace

int main(int argc, char** argv) {
  std::string role = adapter::role_of(argc > 0 ? argv[0] : "");
  if (role.empty()) {
    role = adapter::role_of(own_file_name());  // a hard link of its own
  }
  if (role.empty()) {
    std::string names;
    for (const std::string& name : adapter::role_names()) {
      names += " " + name;
    }
    adapter::say("started under a name that is no adapter's; install it as one of:" + names);
    return adapter::k_usage;
  }
  adapter::set_adapter_name(role);
  // Names reach libarchive as bytes; in a UTF-8 locale UTF-8 names stay
  // UTF-8 and every other byte stays itself.
  setlocale(LC_CTYPE, "C.UTF-8");
  adapter::catch_signals();
  return adapter::run_role(role, std::vector<std::string>(argv + 1, argv + argc));
}
