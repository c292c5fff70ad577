#include "adapters/src/scan.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "adapters/src/clamd_client.h"
#include "adapters/src/clamscan_output.h"
#include "adapters/src/command_line.h"
#include "adapters/src/settings.h"
#include "adapters/src/signals.h"
#include "adapters/src/status.h"
#include "adapters/src/tool.h"
#include "adapters/src/walk.h"

namespace adapter {
namespace {

const char* const k_form = "WORKDIR /SUB /NOMEM /NOBREAK /NOEXPIRE /NOPAUSE";
const char* const k_default_clamd_conf = "/etc/clamav/clamd.conf";
// clamscan's own default stops at 15 levels, and a deeper virus passes.
const char* const k_any_depth = "--max-dir-recursion=1000000";
// How long clamd may take for an answer: a PING comes back at once from a
// clamd that works; a file's verdict may take as long as clamd's own
// MaxScanTime (120 s by default), which then answers first.
constexpr uint64_t k_ping_seconds = 10;
constexpr uint64_t k_reply_seconds = 150;

bool is_socket(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// A database that is there but empty loads no signature: never a clean verdict.
Status check_database(const std::string& db) {
  struct stat st;
  if (stat(db.c_str(), &st) != 0 || (!S_ISDIR(st.st_mode) && st.st_size == 0)) {
    return fail(k_usage, "no signature database at " + db);
  }
  if (!S_ISDIR(st.st_mode)) {
    return {};
  }
  int fd = open(db.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  std::vector<std::string> names;
  bool any = false;
  if (fd >= 0 && list_directory(fd, &names)) {
    for (const std::string& name : names) {
      struct stat file;
      any = any || (fstatat(fd, name.c_str(), &file, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(file.st_mode) &&
                    file.st_size > 0);
    }
  }
  if (fd >= 0) {
    close(fd);
  }
  return any ? Status{} : fail(k_usage, "the signature database " + db + " is empty");
}

// `db`: TAVROD_CLAMAV_DB, empty for clamscan's own database.
int scan_with_clamscan(const std::string& dir, const std::string& db) {
  std::string clamscan;
  Status s = find_tool("clamscan", &clamscan);
  if (!s.ok()) {
    return finish(s);
  }
  // The summary tells how many signatures the database loaded; a database
  // that loads none (one clamscan skips) would make every upload clean.
  ClamscanOutput output;
  ToolCall call;
  call.argv = {clamscan, "-r", k_any_depth};
  call.capture = true;
  call.on_output = [&output](const char* data, size_t size) { output.take(data, size); };
  if (!db.empty()) {
    s = check_database(db);
    if (!s.ok()) {
      return finish(s);
    }
    call.argv.push_back("--database=" + db);
  }
  call.argv.push_back("--");
  call.argv.push_back(dir);
  if (caught_signal() != 0) {
    return finish(stopped_by_signal());
  }
  ToolEnd end = run_tool(call);
  output.finish();
  if (!started(end).ok()) {
    return finish(started(end));
  }
  if (end.stopped) {
    return finish(stopped_by_signal());
  }
  if (end.status == 0 && output.known_viruses() <= 0) {
    return finish(fail(k_usage, output.known_viruses() == 0
                                    ? "the signature database loads no signature (clamscan: Known viruses: 0)"
                                    : "could not scan: clamscan printed no summary with its count of signatures"));
  }
  if (end.status == 0 || end.status == 1) {
    return end.status == 0 ? k_ok : k_infected;
  }
  return finish(fail(k_usage, "could not scan (clamscan exit status " + std::to_string(end.status) + ")"));
}

// TAVROD_CLAMD_TIMEOUT, the seconds to wait for each answer of clamd's.
Status reply_seconds(int* seconds) {
  uint64_t value = 0;
  if (!env_number("TAVROD_CLAMD_TIMEOUT", k_reply_seconds, &value) || value == 0 || value > 86400) {
    return fail(k_usage, "TAVROD_CLAMD_TIMEOUT must be a number of seconds: " + env_or("TAVROD_CLAMD_TIMEOUT", ""));
  }
  *seconds = static_cast<int>(value);
  return {};
}

// On standard output, where the scan's own lines go.
void tell(const std::string& line) {
  std::string text = adapter_name() + ": " + line + "\n";
  ssize_t ignored = write(1, text.data(), text.size());
  (void)ignored;
}

int scan_through(const std::string& socket, const std::string& dir, int seconds) {
  std::string why;
  switch (scan_with_clamd(socket, dir, seconds, &why)) {
    case ScanVerdict::clean:
      return k_ok;
    case ScanVerdict::infected:
      return k_infected;
    case ScanVerdict::failed:
      break;
  }
  if (caught_signal() != 0) {
    return finish(stopped_by_signal());
  }
  return finish(fail(k_usage, "could not scan: " + why));
}

}  // namespace

int run_scan(const std::vector<std::string>& args) {
  if (args.empty()) {
    return finish(usage(k_form));
  }
  for (size_t i = 1; i < args.size(); ++i) {
    if (!one_of(args[i], {"/SUB", "/NOMEM", "/NOBREAK", "/NOEXPIRE", "/NOPAUSE", "/NOEMS"})) {
      return finish(usage(k_form));
    }
  }
  std::string dir = directory_argument(args[0]);
  struct stat st;
  if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    return finish(fail(k_usage, "no directory " + dir + " to scan"));
  }
  int seconds = 0;
  Status s = reply_seconds(&seconds);
  if (!s.ok()) {
    return finish(s);
  }
  std::string socket = env_or("TAVROD_CLAMD_SOCKET", "");
  if (!socket.empty()) {
    if (!is_socket(socket)) {
      return finish(fail(k_usage, "no clamd socket at " + socket));
    }
    return scan_through(socket, dir, seconds);
  }
  std::string db = env_or("TAVROD_CLAMAV_DB", "");
  if (db.empty()) {
    // A clamd that is stopped leaves no socket: nothing to say then.
    socket = clamd_socket_of(env_or("TAVROD_CLAMD_CONF", k_default_clamd_conf));
    std::string why;
    if (!socket.empty() && is_socket(socket)) {
      if (clamd_answers(socket, static_cast<int>(std::min<uint64_t>(k_ping_seconds, seconds)), &why)) {
        return scan_through(socket, dir, seconds);
      }
      if (caught_signal() != 0) {
        return finish(stopped_by_signal());
      }
      tell("clamd at " + socket + " does not answer (" + why + "); scanning with clamscan");
    }
  }
  return scan_with_clamscan(dir, db);
}

}  // namespace adapter
