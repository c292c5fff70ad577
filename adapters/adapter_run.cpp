/*
 * Locates the adapter programs under one directory, runs them through testing_support::run, and
 * lists what a run left on disk in a form that tests can compare.
 */
#include "adapters/adapter_run.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

namespace adapter_run {

using testing_support::RunResult;

std::string libexec_dir() {
  const char* dir = std::getenv("TAVROD_LIBEXEC");
  return dir != nullptr ? dir : testing_support::built_program("../libexec/tavrod");
}

std::string adapter(const std::string& name) { return libexec_dir() + "/" + name; }

RunResult run_adapter(const std::string& name, const std::vector<std::string>& args,
                      const std::vector<std::string>& env, const std::string& cwd) {
  std::vector<std::string> argv = {adapter(name)};
  argv.insert(argv.end(), args.begin(), args.end());
  return testing_support::run(argv, cwd, env);
}

std::vector<std::string> tree(const std::string& dir) {
  RunResult listed = testing_support::run({"find", dir, "-mindepth", "1", "-printf", "%P %y\\n"});
  std::vector<std::string> lines;
  std::istringstream in(listed.out);
  std::string line;
  while (std::getline(in, line)) {
    lines.push_back(line);
  }
  // find prints entries in directory order, which can vary, so the lines are sorted to give a
  // stable result.
  std::sort(lines.begin(), lines.end());
  return lines;
}

bool have_program(const std::string& program) {
  // The name reaches sh as $0 rather than inside the script, so special characters in it are not
  // interpreted.
  return testing_support::run({"sh", "-c", "command -v \"$0\"", program}).status == 0;
}

// tmp is declared first and so exists before these paths are built from it.
Dirs::Dirs() : work(tmp.path + "/work/"), upload(tmp.path + "/up") {
  testing_support::make_dirs(work);
  testing_support::make_dirs(upload);
}

}  // namespace adapter_run
