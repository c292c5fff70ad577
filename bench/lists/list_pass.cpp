// Drives the list code for the benchmark: "copy IN OUT" reads every entry
// and writes it back, as the processing loop does; "sort IN OUT MODE" runs
// the sort step.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "tavrod/dos/file.h"
#include "tavrod/lists/list_entry.h"
#include "tavrod/lists/sort.h"

namespace {

int copy_list(const char* in_path, const char* out_path) {
  std::unique_ptr<dos::File> in = dos::open_file(in_path, "rt", dos::k_share_deny_all);
  std::unique_ptr<dos::File> out = dos::open_file(out_path, "wt", dos::k_share_deny_all);
  if (!in || !out) {
    std::fprintf(stderr, "cannot open the lists\n");
    return 1;
  }
  ListEntry* entry = list_entry_new();
  long entries = 0;
  int code;
  while ((code = list_entry_read(entry, in.get())) != -1) {
    if (code == 0 || code == 1) {
      list_entry_write(entry, out.get());
      entries += code == 0;
    }
    list_entry_clear(entry);
  }
  list_entry_free(entry);
  if (!out->close()) {
    return 1;
  }
  std::fprintf(stderr, "%ld entries\n", entries);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "copy") == 0) {
    return copy_list(argv[2], argv[3]);
  }
  if (argc == 5 && std::strcmp(argv[1], "sort") == 0) {
    return sort_file_list(argv[2], argv[3], std::atoi(argv[4]));
  }
  std::fprintf(stderr, "usage: list_pass copy IN OUT | sort IN OUT MODE\n");
  return 2;
}
