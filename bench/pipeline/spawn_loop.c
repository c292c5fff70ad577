/* The bare cost of starting the children of N uploads: runs each command of
 * a file (one a line, words split on blanks) COUNT times with posix_spawn
 * and waits for it, as a processor that did nothing else would.
 *
 *   spawn_loop COMMANDS-FILE COUNT
 */
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>

extern char** environ;

enum { k_max_commands = 8, k_max_words = 32 };

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: spawn_loop COMMANDS-FILE COUNT\n");
    return 2;
  }
  FILE* f = fopen(argv[1], "r");
  if (f == NULL) {
    perror(argv[1]);
    return 2;
  }
  static char lines[k_max_commands][4096];
  char* words[k_max_commands][k_max_words + 1];
  int commands = 0;
  while (commands < k_max_commands && fgets(lines[commands], sizeof lines[commands], f) != NULL) {
    int n = 0;
    for (char* w = strtok(lines[commands], " \t\r\n"); w != NULL && n < k_max_words;
         w = strtok(NULL, " \t\r\n")) {
      words[commands][n++] = w;
    }
    words[commands][n] = NULL;
    if (n > 0) {
      ++commands;
    }
  }
  fclose(f);
  long count = atol(argv[2]);
  for (long i = 0; i < count; ++i) {
    for (int c = 0; c < commands; ++c) {
      pid_t pid;
      if (posix_spawn(&pid, words[c][0], NULL, NULL, words[c], environ) != 0) {
        perror(words[c][0]);
        return 1;
      }
      int status;
      waitpid(pid, &status, 0);
    }
  }
  return 0;
}
