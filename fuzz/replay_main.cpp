// Runs files through a fuzz target's entry function without libFuzzer, so
// that the seeds and the kept findings are checked by every build. Each
// argument is a file or a directory of files; a directory without any file
// is an error, since it means the corpus was not made.
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) __attribute__((weak));

namespace {

bool collect(const std::string& arg, std::vector<std::string>* files) {
  std::error_code err;
  if (!std::filesystem::is_directory(arg, err)) {
    if (!std::filesystem::is_regular_file(arg, err)) {
      fprintf(stderr, "no such input: %s\n", arg.c_str());
      return false;
    }
    files->push_back(arg);
    return true;
  }
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(arg, err)) {
    if (entry.is_regular_file()) {
      found.push_back(entry.path().string());
    }
  }
  if (found.empty()) {
    fprintf(stderr, "no inputs in %s\n", arg.c_str());
    return false;
  }
  std::sort(found.begin(), found.end());
  files->insert(files->end(), found.begin(), found.end());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (LLVMFuzzerInitialize != nullptr) {
    LLVMFuzzerInitialize(&argc, &argv);
  }
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    if (!collect(argv[i], &files)) {
      return 1;
    }
  }
  for (const std::string& file : files) {
    std::string bytes = fuzz_support::read_file(file);
    fprintf(stderr, "%s\n", file.c_str());
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }
  fprintf(stderr, "replayed %zu inputs\n", files.size());
  return files.empty() ? 1 : 0;
}
