/*
 * Gives tests temporary directories, file access and captured child processes. run passes a lambda
 * that execs argv to run_in_child, which forks, gathers output through a pipe and turns the wait
 * status into a RunResult. Directory creation, program copying and the removal behind TempDir go
 * through run, so they need the usual shell utilities on PATH. write_file, TempDir construction
 * and copy_for_any_user throw on failure, while make_dirs and set_mode ignore it.
 */
#include "tests/support/test_support.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testing_support {
namespace {

void remove_all(const std::string& path) {
  std::vector<std::string> argv = {"rm", "-rf", "--", path};
  chmod(path.c_str(), 0700);
  std::vector<std::string> chmod_argv = {"chmod", "-R", "u+rwx", "--", path};
  // rm cannot empty a directory its owner may not write or enter, so owner rights are restored
  // down the tree first.
  run(chmod_argv);
  run(argv);
}

std::string tmp_base() {
  const char* base = std::getenv("TMPDIR");
  return base ? base : "/tmp";
}

}  // namespace

TempDir::TempDir() : TempDir(tmp_base()) {}

TempDir::TempDir(const std::string& base) {
  std::string tmpl = base + "/tavrod-test-XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  // mkdtemp replaces the X's in place, so it needs a writable, terminated buffer.
  buf.push_back('\0');
  if (mkdtemp(buf.data()) == nullptr) {
    throw std::runtime_error("mkdtemp failed");
  }
  path = buf.data();
}

TempDir::~TempDir() { remove_all(path); }

std::string TempDir::operator/(const std::string& name) const { return path + "/" + name; }

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A failed open also leaves the stream failed, so this check covers both steps.
  if (!out) {
    throw std::runtime_error("cannot write " + path);
  }
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  // A file that cannot be opened yields an empty string, not an error.
  s << in.rdbuf();
  return s.str();
}

size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  // Advancing by one finds overlaps: "aa" in "aaa" counts 2.
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
    ++n;
  }
  return n;
}

std::string last_line(const std::string& text) {
  std::string t = text;
  // All trailing newlines go, so "a\nb\n\n" gives "b".
  while (!t.empty() && t.back() == '\n') {
    t.pop_back();
  }
  size_t nl = t.rfind('\n');
  return nl == std::string::npos ? t : t.substr(nl + 1);
}

double now_seconds() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

bool file_exists(const std::string& path) {
  struct stat st;
  // lstat does not follow links, so a dangling symlink counts as existing.
  return lstat(path.c_str(), &st) == 0;
}

void make_dirs(const std::string& path) {
  run({"mkdir", "-p", "--", path});
}

void set_mode(const std::string& path, unsigned mode) { chmod(path.c_str(), mode); }

RunResult run_in_child(const std::function<void()>& body) {
  RunResult result;
  int pipefd[2];
  if (pipe(pipefd) != 0) {
    return result;
  }
  // Text still buffered here would be duplicated by fork and end up in the captured output.
  fflush(stdout);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(pipefd[1], 1);
    dup2(pipefd[1], 2);
    close(pipefd[0]);
    close(pipefd[1]);
    int null = open("/dev/null", O_RDONLY);
    dup2(null, 0);
    body();
    // _exit does not flush stdio, so what body printed must be pushed out first.
    fflush(stdout);
    _exit(0);
  }
  // While the parent holds a write end, read never reports end of file.
  close(pipefd[1]);
  char buf[4096];
  ssize_t n;
  while ((n = read(pipefd[0], buf, sizeof buf)) > 0) {
    result.out.append(buf, static_cast<size_t>(n));
  }
  close(pipefd[0]);
  int status = 0;
  // Waiting comes after draining, since a child blocked on a full pipe would never exit.
  waitpid(pid, &status, 0);
  // A child killed by signal 9 gives 137.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

RunResult run(const std::vector<std::string>& argv, const std::string& cwd,
              const std::vector<std::string>& env) {
  return run_in_child([&] {
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) {
      _exit(126);
    }
    for (const std::string& e : env) {
      // putenv keeps the pointer itself, hence the copy, which lasts until exec replaces the
      // process.
      putenv(strdup(e.c_str()));
    }
    std::vector<char*> args;
    for (const std::string& a : argv) {
      args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // Reached only when execvp fails; 127 marks that, 126 a failed chdir.
    _exit(127);
  });
}

std::string built_program(const std::string& name) {
  const char* bin = std::getenv("TAVROD_BIN");
  return std::string(bin ? bin : ".") + "/" + name;
}

std::string source_file(const std::string& relative) {
  const char* src = std::getenv("TAVROD_SOURCE");
  return std::string(src ? src : ".") + "/" + relative;
}

std::string copy_for_any_user(const std::string& program, const std::string& dir) {
  make_dirs(dir);
  set_mode(dir, 0755);
  // Without a slash, npos + 1 wraps to 0 and the whole name is kept.
  std::string copy = dir + "/" + program.substr(program.rfind('/') + 1);
  if (run({"cp", "-L", program, copy}).status != 0) {
    throw std::runtime_error("cannot copy " + program);
  }
  set_mode(copy, 0755);
  return copy;
}

}  // namespace testing_support
