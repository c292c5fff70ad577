/*
 * Gives fuzz targets file helpers, an input splitter and a failure exit. The first call for a
 * scratch path creates the directory, and later calls share it through one global pointer. Setup
 * and write errors abort, as a broken property does, and abort skips the exit handler that removes
 * the directory.
 */
#include "fuzz/fuzz_support.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace fuzz_support {
namespace {

std::string* g_scratch = nullptr;

void remove_scratch() {
  if (g_scratch != nullptr) {
    std::error_code ignored;
    std::filesystem::remove_all(*g_scratch, ignored);
  }
}

}  // namespace

const std::string& scratch_dir() {
  if (g_scratch == nullptr) {
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base != nullptr && *base != '\0' ? base : "/tmp") +
                       "/tavrod-fuzz-XXXXXX";
    // mkdtemp overwrites the X's in place, so it needs a writable, null-terminated buffer.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()) == nullptr) {
      perror("mkdtemp");
      abort();
    }
    // Held by pointer so that no static destructor frees the name before remove_scratch uses it.
    g_scratch = new std::string(buf.data());
    // TAVROD_FUZZ_KEEP keeps the files of the last input for a look.
    if (std::getenv("TAVROD_FUZZ_KEEP") == nullptr) {
      atexit(remove_scratch);
    } else {
      fprintf(stderr, "scratch directory: %s\n", g_scratch->c_str());
    }
  }
  return *g_scratch;
}

std::string scratch(const std::string& name) { return scratch_dir() + "/" + name; }

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing first flushes the buffer, so the check below also catches late write errors.
  out.close();
  if (!out) {
    fprintf(stderr, "cannot write %s\n", path.c_str());
    abort();
  }
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool make_directory(const std::string& dir) {
  std::error_code err;
  std::filesystem::create_directories(dir, err);
  // create_directories returns false for a directory that already exists, so the answer comes from
  // this test.
  return std::filesystem::is_directory(dir, err);
}

void empty_directory(const std::string& dir) {
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ignored)) {
    std::filesystem::remove_all(entry.path(), ignored);
  }
}

uint8_t InputParts::byte() {
  if (size_ == 0) {
    return 0;
  }
  --size_;
  return *data_++;
}

std::string InputParts::part(size_t max) {
  size_t n = byte();
  // Bytes 05 01 announce 5 + 256 = 261. The length bytes are already taken off size_, so the clamp
  // below counts only what follows them.
  n |= static_cast<size_t>(byte()) << 8;
  n = std::min({n, max, size_});
  std::string out(reinterpret_cast<const char*>(data_), n);
  data_ += n;
  size_ -= n;
  return out;
}

std::string InputParts::rest() {
  std::string out(reinterpret_cast<const char*>(data_), size_);
  data_ += size_;
  size_ = 0;
  return out;
}

void fail(const char* file, int line, const char* what) {
  // abort need not flush stdio buffers, so pending output is written out here.
  fflush(stdout);
  fprintf(stderr, "%s:%d: property broken: %s\n", file, line, what);
  abort();
}

}  // namespace fuzz_support
