// The area keys: each stores the path of an area's file list and checks,
// while the file is read, that the list's directory is there.
#include "tavrod/config/key_handlers.h"
#include "tavrod/config/read_config.h"
#include "tavrod/dos/file_ops.h"
#include "tavrod/dos/path_text.h"

int check_area_dir(const std::string& list_path, bool create, MakeDirFunction make) {
  dos::PathParts parts = dos::split_path(list_path);
  std::string dir = parts.dir;
  // A lone separator is the root: dropping it would name the current
  // directory instead.
  if (dir.size() > 1 && dos::is_separator(dir.back())) {
    dir.pop_back();
  }
  std::string path = parts.drive + dir;
  if (dos::is_directory(path)) {
    return 0;
  }
  if (create && (make != nullptr ? make(path) : dos::make_dir(path)) == 0) {
    return 0;
  }
  return 1;
}

namespace {

// An empty value unsets the area and checks nothing.
void store_and_check(ConfigReader* reader, int number, const std::string& path,
                     const ConfigKey& key) {
  g_config.*key.text = path_setting(path);
  if (!path.empty() &&
      check_area_dir(g_config.*key.text, key.create, reader->make_area_dir) != 0) {
    report_line(reader, number, "%s", key.message);
  }
}

}  // namespace

// A list's path ends at a blank, as MOVEAREA's does: a word after it
// ("Begin" copied from a MOVEAREA line) would become part of the list's
// name, a list that no BBS reads.
void handle_area(ConfigReader* reader, const ConfigLine& line, const ConfigKey& key) {
  const std::string& value = line.value;
  size_t end = word_end(value, 0);
  std::string rest = value.substr(skip_blanks(value, end));
  if (!rest.empty()) {
    report_line(reader, line.number, "Error: Unknown parameter {%s}.  %s takes a list's path only.\n",
                rest.c_str(), key.key);
  }
  store_and_check(reader, line.number, value.substr(0, end), key);
}

// "MOVEAREA path [Begin|End]": both a bad second word and a missing
// directory are reported, in that order.
void handle_move_area(ConfigReader* reader, const ConfigLine& line, const ConfigKey& key) {
  const std::string& value = line.value;
  size_t end = word_end(value, 0);
  std::string rest = value.substr(skip_blanks(value, end));
  if (dos::starts_with_no_case(rest, "Begin")) {
    g_config.MoveAreaAtBegin = true;
  } else if (dos::starts_with_no_case(rest, "End")) {
    g_config.MoveAreaAtBegin = false;
  } else if (!rest.empty()) {
    report_line(reader, line.number,
                "Error: Unknown parameter {%s}.  Should be Beginning or End.\n", rest.c_str());
  }
  store_and_check(reader, line.number, value.substr(0, end), key);
}
