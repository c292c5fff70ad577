#include "tests/e2e/run_apart.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace e2e {

ApartRun run_apart(const Bbs& bbs, const std::vector<std::string>& args,
                   const std::vector<std::string>& env) {
  bbs.write_config();
  return run_apart_as_is(bbs, args, env);
}

ApartRun run_apart_as_is(const Bbs& bbs, const std::vector<std::string>& args,
                         const std::vector<std::string>& env) {
  std::string program = testing_support::built_program("tavrod");
  std::string out = bbs.dir / "apart.out";
  std::string err = bbs.dir / "apart.err";
  std::vector<std::string> full = bbs.environment(env);
  std::vector<char*> argv = {const_cast<char*>(program.c_str())};
  for (const std::string& a : args) {
    argv.push_back(const_cast<char*>(a.c_str()));
  }
  argv.push_back(nullptr);
  double start = testing_support::now_seconds();
  pid_t pid = fork();
  if (pid == 0) {
    int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int null = open("/dev/null", O_RDONLY);
    if (o < 0 || e < 0 || null < 0 || dup2(o, 1) != 1 || dup2(e, 2) != 2 || dup2(null, 0) != 0 ||
        chdir(bbs.root.c_str()) != 0) {
      _exit(126);
    }
    for (const std::string& entry : full) {
      putenv(strdup(entry.c_str()));
    }
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  ApartRun r;
  int status = 0;
  waitpid(pid, &status, 0);
  r.seconds = testing_support::now_seconds() - start;
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.out = testing_support::read_file(out);
  r.err = testing_support::read_file(err);
  return r;
}

std::string tree_fingerprint(const std::string& dir) {
  testing_support::RunResult r = testing_support::run(
      {"sh", "-c",
       "cd \"$1\" && find . -printf '%p %y %m %s %T@\\n' | LC_ALL=C sort && "
       "find . -type f -exec md5sum {} + | LC_ALL=C sort",
       "sh", dir});
  return r.out;
}

std::string last_line(const std::string& text) {
  std::string t = text;
  while (!t.empty() && t.back() == '\n') {
    t.pop_back();
  }
  size_t nl = t.rfind('\n');
  return nl == std::string::npos ? t : t.substr(nl + 1);
}

std::string dos_executable(const std::string& appended) {
  // Four pages of which the last holds 100 bytes: an image of 1636 bytes.
  std::string image(1636, '\x01');
  image[0] = 'M';
  image[1] = 'Z';
  image[2] = 100;
  image[3] = 0;
  image[4] = 4;
  image[5] = 0;
  return image + appended;
}

bool process_ended(int pid) {
  std::string stat = testing_support::read_file("/proc/" + std::to_string(pid) + "/stat");
  size_t paren = stat.rfind(')');
  return stat.empty() || (paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] == 'Z');
}

}  // namespace e2e
