/*
 * Forks a child that sends descriptor 2 to a file, enters the drive's root and executes tavrod,
 * while the parent takes the time and then reads that file back. The one step between the two
 * entry points is writing the configuration.
 */
#include "tests/e2e/run_apart.h"

#include <fcntl.h>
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
  std::string err = bbs.dir / "apart.err";
  std::vector<std::string> full = bbs.environment(env);
  std::vector<char*> argv = {const_cast<char*>(program.c_str())};
  for (const std::string& a : args) {
    argv.push_back(const_cast<char*>(a.c_str()));
  }
  argv.push_back(nullptr);
  double start = testing_support::now_seconds();
  testing_support::RunResult run = testing_support::run_in_child([&] {
    int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (e < 0 || dup2(e, 2) != 2 || chdir(bbs.root.c_str()) != 0) {
      // _exit skips the exit handlers the child inherited from the test process; 126 means this
      // setup failed, 127 below that execv did.
      _exit(126);
    }
    for (const std::string& entry : full) {
      // putenv keeps the pointer it gets, so each entry needs a copy that lasts until execv.
      putenv(strdup(entry.c_str()));
    }
    execv(program.c_str(), argv.data());
    _exit(127);
  });
  ApartRun r;
  r.seconds = testing_support::now_seconds() - start;
  r.status = run.status;
  r.out = run.out;
  r.err = testing_support::read_file(err);
  return r;
}

}  // namespace e2e
