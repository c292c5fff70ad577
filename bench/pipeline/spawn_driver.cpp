// The bare cost of starting programs: runs each command of a file (one per
// line, words split on blanks) COUNT times with fork, exec and wait, as a
// processor that did nothing else would.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: spawn_driver COMMANDS-FILE COUNT\n");
    return 2;
  }
  std::vector<std::vector<std::string>> commands;
  std::ifstream in(argv[1]);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::vector<std::string> argv_words;
    std::string w;
    while (words >> w) {
      argv_words.push_back(w);
    }
    if (!argv_words.empty()) {
      commands.push_back(argv_words);
    }
  }
  long count = std::stol(argv[2]);
  for (long i = 0; i < count; ++i) {
    for (const auto& command : commands) {
      std::vector<char*> args;
      for (const std::string& a : command) {
        args.push_back(const_cast<char*>(a.c_str()));
      }
      args.push_back(nullptr);
      pid_t pid = fork();
      if (pid == 0) {
        execv(args[0], args.data());
        _exit(127);
      }
      int status = 0;
      waitpid(pid, &status, 0);
    }
  }
  return 0;
}
