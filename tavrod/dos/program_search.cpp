/*
 * Turns a program word into a host file that can be executed, and explains the cases where that
 * fails or may fail. A lookup first consults a cache kept for the life of the process, then takes
 * one of two routes, depending on whether the word carries a directory. Both routes try the word
 * as written before the lowered, extensionless form, and both accept a file by the same executable
 * test. The diagnostic functions run apart from the lookup and leave its cache alone.
 */
#include "tavrod/dos/program_search.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <vector>

#include "tavrod/dos/host_path.h"
#include "tavrod/dos/path_text.h"

namespace dos {
namespace {

// stat follows links, so a link to a program counts. The regular-file test is needed because
// directories commonly have execute permission too.
bool is_executable_file(const std::string& host) {
  struct stat st;
  return !host.empty() && stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         access(host.c_str(), X_OK) == 0;
}

// The directories of PATH; an empty entry is the current directory, and
// without PATH the system's default path is searched, as execvp does.
std::vector<std::string> path_directories() {
  std::string path;
  if (const char* env = std::getenv("PATH")) {
    path = env;
  } else {
    // The first confstr call returns the size including the final NUL and the second fills the
    // buffer; going through c_str() drops that NUL from the string.
    size_t n = confstr(_CS_PATH, nullptr, 0);
    std::string def(n, '\0');
    confstr(_CS_PATH, &def[0], n);
    path = def.c_str();
  }
  std::vector<std::string> dirs;
  size_t start = 0;
  for (;;) {
    size_t end = path.find(':', start);
    std::string dir =
        path.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // "/bin::/opt" gives "/bin", "." and "/opt". A PATH that is set but empty still gives one
    // entry, ".".
    dirs.push_back(dir.empty() ? "." : dir);
    if (end == std::string::npos) {
      return dirs;
    }
    start = end + 1;
  }
}

std::string find_in(const std::string& dir, const std::string& name) {
  // adapters_directory() may return an empty string; without this test the candidate would become
  // "/name" in the root directory.
  if (dir.empty()) {
    return std::string();
  }
  std::string candidate = dir + "/" + name;
  return is_executable_file(candidate) ? candidate : std::string();
}

std::string find_on_path(const std::string& name) {
  for (const std::string& dir : path_directories()) {
    std::string found = find_in(dir, name);
    if (!found.empty()) {
      return found;
    }
  }
  return std::string();
}

bool has_dos_program_extension(const std::string& ext) {
  return equal_no_case(ext, ".COM") || equal_no_case(ext, ".EXE") || equal_no_case(ext, ".BAT");
}

std::string lower_case(std::string text) {
  for (char& c : text) {
    c = lower_char(c);
  }
  return text;
}

bool has_directory(const std::string& name) {
  return has_drive(name) || name.find('\\') != std::string::npos ||
         name.find('/') != std::string::npos;
}

std::string find_with_directory(const std::string& name) {
  std::string host;
  if (to_host(name, &host) && is_executable_file(host)) {
    return host;
  }
  PathParts parts = split_path(name);
  if (!has_dos_program_extension(parts.ext)) {
    return std::string();
  }
  // Only the name is lowered and the directory keeps its spelling: C:\TOOLS\ARJ.EXE becomes
  // C:\TOOLS\arj.
  std::string stripped = parts.drive + parts.dir + lower_case(parts.name);
  if (to_host(stripped, &host) && is_executable_file(host)) {
    return host;
  }
  return std::string();
}

std::string find_bare(const std::string& name) {
  std::string found = find_on_path(name);
  if (!found.empty()) {
    return found;
  }
  PathParts parts = split_path(name);
  if (!has_dos_program_extension(parts.ext) || parts.name.empty()) {
    return std::string();
  }
  std::string stripped = lower_case(parts.name);
  found = find_in(adapters_directory(), stripped);
  return found.empty() ? find_on_path(stripped) : found;
}

/// Why the file at `host` cannot be run, or "" when it can or is not there.
std::string why_not_runnable(const std::string& host) {
  struct stat st;
  if (host.empty() || stat(host.c_str(), &st) != 0) {
    return std::string();
  }
  if (S_ISDIR(st.st_mode)) {
    return host + " is a directory";
  }
  if (!S_ISREG(st.st_mode)) {
    return host + " is no regular file";
  }
  return access(host.c_str(), X_OK) == 0 ? std::string() : host + " is not executable";
}

}  // namespace

std::string program_not_runnable(const std::string& name) {
  if (name.empty()) {
    return std::string();
  }
  if (has_directory(name)) {
    std::string host;
    return to_host(name, &host) ? why_not_runnable(host) : std::string();
  }
  // The first reason in PATH order wins. A missing or runnable file gives no reason, so the loop
  // goes on to the next directory.
  for (const std::string& dir : path_directories()) {
    std::string why = why_not_runnable(dir + "/" + name);
    if (!why.empty()) {
      return why;
    }
  }
  return std::string();
}

StartLook look_at_program(const std::string& host) {
  StartLook look;
  char head[256];
  ssize_t n = -1;
  // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO.
  int fd = open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd >= 0) {
    n = read(fd, head, sizeof head);
    close(fd);
  }
  if (n < 0) {
    return look;  // unreadable to us, which the kernel may still run
  }
  std::string bytes(head, static_cast<size_t>(n));
  // The literal is in two pieces because E is a hex digit and would otherwise be read as part of
  // the \x escape. A head shorter than four bytes simply compares unequal.
  if (bytes.compare(0, 4, "\x7f" "ELF") == 0) {
    return look;
  }
  if (bytes.compare(0, 2, "#!") == 0) {
    // For "#! /bin/sh -e" start is 3 and end is 10, which gives "/bin/sh" without its argument.
    // For "#!" followed at once by a newline both are 2, so the interpreter is empty.
    size_t start = bytes.find_first_not_of(" \t", 2);
    size_t end = start == std::string::npos ? start : bytes.find_first_of(" \t\r\n", start);
    std::string interpreter =
        start == std::string::npos ? "" : bytes.substr(start, end == std::string::npos ? end : end - start);
    if (interpreter.empty() || access(interpreter.c_str(), X_OK) != 0) {
      look.problem = "its #! line names " + (interpreter.empty() ? std::string("no interpreter")
                                                                  : interpreter + ", which cannot be run");
      look.sure = true;
    }
    return look;
  }
  look.problem = "it is neither a #! script nor an ELF program, which only a binfmt_misc handler runs";
  return look;
}

std::string adapters_directory() {
  const char* env = std::getenv("TAVROD_LIBEXEC");
  if (env != nullptr && *env != '\0') {
    return env;
  }
  char exe[PATH_MAX];
  // readlink adds no terminating NUL, so the string below is built from the returned length.
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) {
    return std::string();
  }
  std::string self(exe, static_cast<size_t>(n));
  return self.substr(0, self.rfind('/')) + "/../libexec/tavrod";
}

std::string find_program(const std::string& name) {
  if (name.empty()) {
    return std::string();
  }
  // A run starts the same few programs again and again: a program found
  // once is taken from there while PATH and the adapters' directory stay
  // what they were (one that is gone since fails to start, as one not found).
  const char* path = std::getenv("PATH");
  const char* libexec = std::getenv("TAVROD_LIBEXEC");
  std::string key = name + '\n' + (path ? path : "") + '\n' + (libexec ? libexec : "");
  bool relative = has_directory(name) && !has_drive(name) && name[0] != '/' && name[0] != '\\';
  // The current directory joins the key for relative names, and for bare ones too, since PATH may
  // hold relative entries. Names with a drive or a leading separator do without it.
  if (relative || !has_directory(name)) {
    char cwd[PATH_MAX];
    key += '\n' + std::string(getcwd(cwd, sizeof cwd) ? cwd : "");
  }
  static std::map<std::string, std::string> found;
  auto it = found.find(key);
  if (it != found.end()) {
    return it->second;
  }
  std::string program = has_directory(name) ? find_with_directory(name) : find_bare(name);
  // Only successes are stored, so a program that appears later in the run can still be found.
  if (!program.empty()) {
    found[key] = program;
  }
  return program;
}

}  // namespace dos
