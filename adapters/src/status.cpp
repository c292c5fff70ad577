#include "adapters/src/status.h"

#include <unistd.h>

namespace adapter {
namespace {

std::string g_name = "adapter";

}  // namespace

void set_adapter_name(const std::string& name) { g_name = name; }

const std::string& adapter_name() { return g_name; }

void say(const std::string& message) {
  std::string line = g_name + ": " + message + "\n";
  // One write, so that lines of a tool running beside us do not cut into it.
  ssize_t ignored = write(2, line.data(), line.size());
  (void)ignored;
}

int finish(const Status& status) {
  if (!status.message.empty()) {
    say(status.message);
  }
  return status.code;
}

}  // namespace adapter
