// The configuration reader on any file. Every drive letter names a directory
// of the scratch directory and the reader runs in another one, so that a
// drive path (which never leaves its drive) may make its area directory;
// a host path could name any place on the machine, so none is made.
// Standard output, the reader's messages, goes to a file of the scratch
// directory and is checked after each input.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz/fuzz_support.h"
#include "tavrod/config/archive_type.h"
#include "tavrod/config/config.h"
#include "tavrod/config/read_config.h"
#include "tavrod/dos/file_ops.h"
#include "tavrod/dos/host_path.h"
#include "tavrod/dos/path_text.h"

namespace {

const char* const k_header = "\xE2\x96\xA0 Reading Configuration\n";

std::string g_drives;
std::string g_cwd;
std::string g_output;
bool g_made = false;

int make_on_drive_only(const std::string& path) {
  if (!dos::has_drive(path)) {
    return EACCES;
  }
  int rc = dos::make_dir(path);
  g_made = g_made || rc == 0;
  return rc;
}

// Standard output goes to a file that is read back after each input.
void start_output() {
  fflush(stdout);
  FUZZ_CHECK(ftruncate(1, 0) == 0 && lseek(1, 0, SEEK_SET) == 0);
}

std::string take_output() {
  fflush(stdout);
  return fuzz_support::read_file(g_output);
}

bool is_letter(char c) { return c >= 'A' && c <= 'Z'; }

bool ends_in_separator(const std::string& path) {
  return !path.empty() && dos::is_separator(path.back());
}

// The messages: the header, then one line per report, each beginning
// with its line number or "[xxx]"; a refused work path adds the usage line.
void check_output(const std::string& out, int result) {
  FUZZ_CHECK(out.compare(0, std::string(k_header).size(), k_header) == 0);
  FUZZ_CHECK(out.find('\0') == std::string::npos);
  std::string reports = out.substr(std::string(k_header).size());
  FUZZ_CHECK((result == 0) == reports.empty());
  const std::string usage = "Usage: TAVROD [cfgfile] [/D]";
  for (size_t at = 0; at < reports.size();) {
    size_t end = reports.find('\n', at);
    FUZZ_CHECK(end != std::string::npos);
    FUZZ_CHECK(reports[at] == '[' || reports.compare(at, end - at, usage) == 0);
    at = end + 1;
  }
}

void check_config(int result) {
  const Config& c = g_config;
  FUZZ_CHECK(c.RemapCount >= 0 && c.RemapCount <= 26);
  for (int i = 0; i < c.RemapCount; ++i) {
    FUZZ_CHECK(is_letter(c.RemapFrom[i]) && is_letter(c.RemapTo[i]));
  }
  FUZZ_CHECK(c.ProcessMode == 0 || c.ProcessMode == 1);
  FUZZ_CHECK(c.LogLevel == 0 || c.LogLevel == 1);
  FUZZ_CHECK(c.SortMode >= -1 && c.SortMode <= 2);
  FUZZ_CHECK(!c.RepackEnabled || c.RepackType == k_kind_arc_plus ||
             c.RepackType == k_kind_arj || c.RepackType == k_kind_zip);
  FUZZ_CHECK(!(c.AddGifComment && c.RemoveGifComment));
  FUZZ_CHECK(c.WorkPath.empty() == c.WorkPrefix.empty());
  FUZZ_CHECK(c.WorkPrefix.empty() || ends_in_separator(c.WorkPrefix));
  FUZZ_CHECK(c.WorkPrefix.compare(0, c.WorkPath.size(), c.WorkPath) == 0);
  for (int kind = 0; kind < k_kind_count; ++kind) {
    FUZZ_CHECK(!c.PackUtil[kind].empty() && !c.UnpackUtil[kind].empty());
  }
  FUZZ_CHECK(!c.ScanUtil.empty() && !c.ImageUtil.empty());
  if (result == 0) {
    FUZZ_CHECK(!c.UploadArea.empty() && !c.WorkPath.empty() && c.ProcessModeGiven);
    FUZZ_CHECK(c.ProcessMode == 1 || !c.MoveArea.empty());
  }
}

// Only drive paths may have made a directory, and only inside their drive.
void check_nothing_made_outside() {
  std::error_code err;
  for (const auto& entry : std::filesystem::directory_iterator(g_cwd, err)) {
    FUZZ_CHECK(entry.path().filename() == "TAVROD.CFG");
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_drives = fuzz_support::scratch("drives");
  g_cwd = fuzz_support::scratch("cwd");
  g_output = fuzz_support::scratch("output");
  std::filesystem::create_directories(g_cwd);
  std::string table;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    std::string root = g_drives + "/" + letter;
    std::filesystem::create_directories(root);
    table += std::string(table.empty() ? "" : ";") + letter + "=" + root;
  }
  setenv("TAVROD_DRIVES", table.c_str(), 1);
  int fd = open(g_output.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
  FUZZ_CHECK(fd >= 0 && dup2(fd, 1) == 1);
  close(fd);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (g_made) {
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
      fuzz_support::empty_directory(g_drives + "/" + letter);
    }
    g_made = false;
  }
  g_config = Config();
  dos::reset_host_mapping();
  fuzz_support::write_file(g_cwd + "/TAVROD.CFG",
                           std::string(reinterpret_cast<const char*>(data), size));
  ConfigReadOptions options;
  options.make_area_dir = make_on_drive_only;
  // Only for the reading: libFuzzer's own paths may be relative.
  int home = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  FUZZ_CHECK(home >= 0 && chdir(g_cwd.c_str()) == 0);
  start_output();
  int result = read_config_file("TAVROD.CFG", options);
  std::string out = take_output();
  FUZZ_CHECK(fchdir(home) == 0);
  close(home);
  FUZZ_CHECK(result == 0 || result == 2);
  check_output(out, result);
  check_config(result);
  check_nothing_made_outside();
  return 0;
}
