#include "tavrod/config/read_config.h"

#include <cstdio>
#include <cstdlib>

#include "tavrod/config/archiver_table.h"
#include "tavrod/config/config_keys.h"
#include "tavrod/config/own_files_check.h"
#include "tavrod/config/work_path_check.h"
#include "tavrod/dos/file.h"

namespace {

// At most 254 characters a read, as with a buffer of 255 bytes; the rest
// of a longer line is read as the next line.
// A line is read whole, as the lists are: a Linux path may be longer than
// the 254 characters DOS read, and a cut line would set a path that is
// shorter by what fell off, without a word.
const size_t k_line_read = 65536;

bool is_comment(char c) { return c == '%' || c == ';' || c == '\''; }

void apply_line(ConfigReader* reader, int number, std::string text) {
  // The line ends at a NUL byte, as a C string does: no NUL reaches a
  // setting or a message.
  size_t nul = text.find('\0');
  if (nul != std::string::npos) {
    text.resize(nul);
  }
  if (text.empty() || is_comment(text[0]) || text.size() < 3) {
    return;
  }
  if (text.back() == '\n') {
    text.pop_back();
  }
  const ConfigKey* key = find_config_key(text);
  if (key == nullptr) {
    report_line(reader, number, "Error: %s\n", text.c_str());
    return;
  }
  ConfigLine line;
  line.number = number;
  line.value = text.substr(skip_blanks(text, std::string(key->key).size()));
  line.text = std::move(text);
  key->handle(reader, line, *key);
}

/// After a read that filled the buffer: reads to the end of the line.
/// True when there was more of it.
bool skip_rest_of_line(dos::File* file) {
  std::string rest;
  bool more = false;
  while (file->read_line(&rest, k_line_read)) {
    more = true;
    if (rest.back() == '\n') {
      break;
    }
  }
  return more;
}

void report_end(ConfigReader* reader, const char* message) {
  config_error_line(std::string("[xxx] Error: ") + message + "\n");
  reader->failed = true;
}

void check_mandatory(ConfigReader* reader) {
  if (g_config.UploadArea.empty()) {
    report_end(reader, "Must have UpldArea defined");
  }
  if (g_config.MoveArea.empty() && g_config.ProcessMode == 0) {
    report_end(reader, "Must have MoveArea defined when using ProcessMode 0");
  }
  if (!g_config.ProcessModeGiven) {
    report_end(reader, "Must define processing mode");
  }
  if (g_config.WorkPath.empty()) {
    report_end(reader, "Must have WorkPath defined");
  }
}

/// A work directory that would hold or lie in what Tavrod must keep is
/// refused before anything is touched.
void check_work_path(ConfigReader* reader, const std::string& config_file) {
  if (g_config.WorkPath.empty()) {
    return;
  }
  std::string problem = work_path_problem(g_config, config_file);
  if (!problem.empty()) {
    report_end(reader, problem.c_str());
    puts("Usage: TAVROD [cfgfile] [/D]");
  }
}

/// A log or a list that is another of the run's files is refused before
/// anything is written to it.
void check_own_files(ConfigReader* reader, const std::string& config_file) {
  std::string problem = own_files_problem(g_config, config_file);
  if (!problem.empty()) {
    report_end(reader, problem.c_str());
  }
}

/// An area named by its directory: said before what follows from it.
void check_area_lists(ConfigReader* reader) {
  std::string problem = area_list_problem(g_config);
  if (!problem.empty()) {
    report_end(reader, problem.c_str());
  }
}

void fill_defaults() {
  for (int kind = 0; kind < k_kind_count; ++kind) {
    if (g_config.UnpackUtil[kind].empty()) {
      g_config.UnpackUtil[kind] = ArchiverTable[kind].unpack_program;
    }
    if (g_config.PackUtil[kind].empty()) {
      g_config.PackUtil[kind] = ArchiverTable[kind].pack_program;
    }
  }
  if (g_config.ScanUtil.empty()) {
    g_config.ScanUtil = "SCAN.EXE";
  }
  if (g_config.ImageUtil.empty()) {
    g_config.ImageUtil = "KESTRIVO.EXE";
  }
  bool sort = g_config.SortRequested;
  bool dupes = g_config.KillDupesRequested;
  g_config.SortMode = sort && dupes ? 2 : sort ? 0 : dupes ? 1 : -1;
}

}  // namespace

int read_config_file(const std::string& path, const ConfigReadOptions& options) {
  // Share 32 with the default LOCK rules: a file another program holds
  // fails at once, like a missing one.
  std::unique_ptr<dos::File> file = dos::open_file(path, "rtL", dos::k_share_deny_write);
  if (!file) {
    return -1;
  }
  printf("\xE2\x96\xA0 Reading Configuration\n");
  ConfigReader reader;
  reader.make_area_dir = options.make_area_dir;
  g_config.ConfigFile = path;
  std::string text;
  int number = 0;
  while (file->read_line(&text, k_line_read)) {
    ++number;
    if (text.size() == k_line_read && text.back() != '\n' && skip_rest_of_line(file.get())) {
      report_line(&reader, number, "Error: %.40s... is longer than %zu characters\n",
                  text.c_str(), k_line_read);
      continue;
    }
    // An editor's UTF-8 byte-order mark is no part of the first key.
    if (number == 1 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
      text.erase(0, 3);
    }
    apply_line(&reader, number, text);
  }
  file->close();
  check_mandatory(&reader);
  check_area_lists(&reader);
  check_work_path(&reader, path);
  check_own_files(&reader, path);
  fill_defaults();
  return reader.failed ? 2 : 0;
}

bool read_config(const std::string& path) {
  int result = read_config_file(path);
  if (result == 2) {
    exit(2);
  }
  return result == 0;
}
