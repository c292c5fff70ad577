#include "tavrod/run/stale_files.h"

#include <set>
#include <string>

#include "tavrod/config/config.h"
#include "tavrod/dos/host_path.h"
#include "tavrod/dos/path_text.h"
#include "tavrod/dos/tree.h"
#include "tavrod/lists/file_moves.h"
#include "tavrod/lists/list_update.h"
#include "tavrod/lists/move_journal.h"
#include "tavrod/run/process_uploads.h"
#include "tavrod/run/repack_journal.h"
#include "tavrod/tools/image_commands.h"

namespace {

bool in_current_directory(const std::string& name) {
  return name == k_sort_list || name == k_result_file;
}

/// The adapters' directories are made by mktemp: ".tavrod-" and six more.
bool in_area_directory(const std::string& name) {
  return name == k_head_temp || name == k_copy_temp || name == k_gif_edit_temp ||
         (name.size() == 14 && name.compare(0, 8, ".tavrod-") == 0);
}

}  // namespace

void remove_stale_files() {
  repack_journal_recover(move_journal_recover());
  dos::remove_unheld(".", in_current_directory);
  std::set<std::string> done;
  for (const std::string* list : {&g_config.UploadArea, &g_config.MoveArea, &g_config.BadArcArea,
                                  &g_config.InfectedArea}) {
    if (list->empty()) {
      continue;
    }
    dos::PathParts parts = dos::split_path(*list);
    std::string dir = parts.drive + parts.dir;
    if (dir.empty()) {
      dir = ".";
    }
    if (done.insert(dos::host_path(dir)).second) {
      dos::remove_unheld(dir, in_area_directory);
    }
  }
}
