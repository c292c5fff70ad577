/*
 * Runs a program under strace and turns the text trace into a list of calls. trace_run has strace
 * write to a temporary file, parse_trace joins the halves of interrupted lines, and parse_call
 * splits each whole line into name, arguments and result and drops those that failed. File names
 * come from the descriptor paths strace prints, or, for renames, from the quoted arguments.
 */
#include "tests/e2e/syscall_trace.h"

#include <cstdlib>
#include <map>
#include <sstream>

#include "tests/support/test_support.h"

namespace e2e {
namespace {

/// The quoted strings of an argument list, unescaped.
std::vector<std::string> quoted(const std::string& args) {
  std::vector<std::string> out;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] != '"') {
      continue;
    }
    std::string s;
    // The backslash goes and the next character is taken as it is, so an escaped quote does not
    // end the string.
    for (++i; i < args.size() && args[i] != '"'; ++i) {
      if (args[i] == '\\' && i + 1 < args.size()) {
        ++i;
      }
      s += args[i];
    }
    out.push_back(s);
  }
  return out;
}

/// The "N</path>" descriptors of a text, in order.
std::vector<std::pair<int, std::string>> descriptors(const std::string& text) {
  std::vector<std::pair<int, std::string>> out;
  // In "7</tmp/a>" the match is at 1 and the walk back over digits stops at 0, which gives 7 and
  // "/tmp/a".
  for (size_t at = text.find("</"); at != std::string::npos; at = text.find("</", at + 2)) {
    size_t end = text.find('>', at);
    size_t start = at;
    while (start > 0 && isdigit(static_cast<unsigned char>(text[start - 1]))) {
      --start;
    }
    int fd = start < at ? atoi(text.c_str() + start) : -1;  // AT_FDCWD has no number
    out.emplace_back(fd, text.substr(at + 1, end - at - 1));
  }
  return out;
}

// Joined as text only: "/a" and "b/../c" give "/a/b/../c".
std::string absolute(const std::string& dir, const std::string& path) {
  return !path.empty() && path[0] == '/' ? path : dir + "/" + path;
}

/// One completed call line, "NAME(ARGS) = RESULT"; false for a failed one.
bool parse_call(int pid, const std::string& text, const std::string& cwd, Syscall* call) {
  size_t open = text.find('(');
  // The last match counts, since a quoted path may hold the same characters.
  size_t eq = text.rfind(") = ");
  if (open == std::string::npos || eq == std::string::npos || eq < open) {
    return false;
  }
  std::string result = text.substr(eq + 4);
  if (result.empty() || result[0] == '-' || result[0] == '?') {
    return false;
  }
  call->pid = pid;
  call->name = text.substr(0, open);
  call->args = text.substr(open + 1, eq - open - 1);
  std::vector<std::pair<int, std::string>> fds = descriptors(call->args);
  if (call->name == "openat") {
    // The arguments name only the directory, so the new descriptor and its path come from the
    // result.
    std::vector<std::pair<int, std::string>> opened = descriptors(result);
    if (opened.empty()) {
      return false;
    }
    call->fd = opened[0].first;
    call->paths.push_back(opened[0].second);
  } else if (call->name == "rename" || call->name == "renameat" || call->name == "renameat2") {
    std::vector<std::string> names = quoted(call->args);
    if (names.size() < 2) {
      return false;
    }
    // Without two descriptor paths both names are taken relative to cwd; an absolute name ignores
    // its directory either way.
    bool at = call->name != "rename" && fds.size() >= 2;
    call->paths.push_back(absolute(at ? fds[0].second : cwd, names[0]));
    call->paths.push_back(absolute(at ? fds[1].second : cwd, names[1]));
  } else if (!fds.empty()) {
    call->fd = fds[0].first;
    call->paths.push_back(fds[0].second);
  }
  return true;
}

std::vector<Syscall> parse_trace(const std::string& trace, const std::string& cwd) {
  std::vector<Syscall> calls;
  // Keyed by pid, because calls of other processes may stand between the two halves of one.
  std::map<int, std::string> unfinished;
  std::istringstream in(trace);
  std::string line;
  while (std::getline(in, line)) {
    size_t space = line.find(' ');
    if (space == std::string::npos) {
      continue;
    }
    int pid = atoi(line.c_str());
    std::string text = line.substr(line.find_first_not_of(' ', space));
    const std::string pending = " <unfinished ...>";
    if (text.size() > pending.size() &&
        text.compare(text.size() - pending.size(), pending.size(), pending) == 0) {
      unfinished[pid] = text.substr(0, text.size() - pending.size());
      continue;
    }
    if (text.compare(0, 5, "<... ") == 0) {
      size_t resumed = text.find("resumed>");
      if (resumed == std::string::npos || unfinished.count(pid) == 0) {
        continue;
      }
      // "close(3</a>" and "<... close resumed>) = 0" become "close(3</a>) = 0"; 8 is the length of
      // "resumed>". The call thus takes its place in the order of completion, not of start.
      text = unfinished[pid] + text.substr(resumed + 8);
      unfinished.erase(pid);
    }
    Syscall call;
    if (parse_call(pid, text, cwd, &call)) {
      calls.push_back(call);
    }
  }
  return calls;
}

// A name added here falls to the last branch of parse_call, which takes the first descriptor among
// the arguments, unless it gets a branch of its own.
const char* const k_traced = "trace=fsync,fdatasync,rename,renameat,renameat2,openat,close,flock";

}  // namespace

bool strace_works() {
  return testing_support::run({"strace", "-f", "-qq", "-o", "/dev/null", "true"}).status == 0;
}

std::vector<Syscall> trace_run(const std::vector<std::string>& argv, const std::string& cwd,
                               const std::vector<std::string>& env, int* status) {
  testing_support::TempDir t;
  // With -f and -o strace starts each line with the pid that parse_trace reads first.
  std::vector<std::string> full = {"strace", "-f", "-qq", "-y", "-s", "4096",
                                   "-e",     k_traced, "-o", t / "trace"};
  full.insert(full.end(), argv.begin(), argv.end());
  *status = testing_support::run(full, cwd, env).status;
  return parse_trace(testing_support::read_file(t / "trace"), cwd);
}

std::string base_name(const std::string& path) {
  // A path that ends in a slash gives an empty name.
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace e2e
