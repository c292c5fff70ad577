#include "tavrod/run/stale_files.h"

#include <set>
#include <string>

#include "tavrod/config/config.h"
#include "tavrod/console/log.h"
#include "tavrod/dos/file_ops.h"
#include "tavrod/dos/host_dirs.h"
#include "tavrod/dos/host_path.h"
#include "tavrod/dos/path_text.h"
#include "tavrod/dos/tree.h"
#include "tavrod/lists/move_journal.h"
#include "tavrod/run/process_uploads.h"
#include "tavrod/run/repack_journal.h"
#include "tavrod/run/work_dir.h"
#include "tavrod/tools/image_commands.h"

namespace {

/// The adapters' scratch directories are made by mktemp: ".tavrod-" and
/// six more; each is locked by its adapter for as long as it lives.
bool is_scratch_dir(const std::string& name) {
  return name.size() == 14 && name.compare(0, 8, ".tavrod-") == 0;
}

void remove_scratch_dirs() {
  std::set<std::string> done;
  for (const auto& [list, key] : area_lists(g_config)) {
    if (list->empty()) {
      continue;
    }
    dos::PathParts parts = dos::split_path(*list);
    std::string dir = parts.drive + parts.dir;
    if (dir.empty()) {
      dir = ".";
    }
    if (done.insert(dos::host_path(dir)).second) {
      dos::remove_unheld(dir, is_scratch_dir);
    }
  }
}

/// The journals are read (and then removed) by their own recovery.
bool is_journal(const std::string& host) {
  std::string name = dos::upper_case(host.substr(host.rfind('/') + 1));
  return name == k_move_journal || name == k_repack_journal;
}

void remove_made_files(const KilledRun& killed) {
  for (const KilledRun::Thing& thing : killed.things) {
    if (!thing.found && !is_journal(thing.host) && killed_run_made(thing, false) &&
        dos::remove_file(thing.host) == 0) {
      log_printf(0, "? Removed %s, which a killed run left\n", thing.host.c_str());
    }
  }
}

/// An upload that was killed under its temporary name gets its own back,
/// unless another file has taken that meanwhile.
void rename_uploads_back(const KilledRun& killed) {
  for (const KilledRun::Rename& r : killed.renames) {
    if (dos::link_type(r.temporary) == dos::FileType::Regular &&
        dos::link_type(r.own) == dos::FileType::Missing &&
        dos::rename_no_replace(r.temporary, r.own) == 0) {
      log_printf(0, "? %s has its name back: a killed run left it as %s\n", r.own.c_str(),
                 r.temporary.c_str());
    }
  }
}

/// An upload set aside for a repack under its own name is the old form:
/// it goes back, over whatever the killed packer left under that name.
void put_set_aside_back(const KilledRun& killed) {
  for (const KilledRun::Rename& r : killed.set_aside) {
    if (dos::link_type(r.temporary) == dos::FileType::Regular && dos::rename_file(r.temporary, r.own) == 0) {
      log_printf(0, "? %s is back in its old form: a killed run's repack had set it aside\n",
                 r.own.c_str());
    }
  }
}

}  // namespace

std::vector<std::string> recover_killed_run(const KilledRun& killed) {
  // Its temporary files go first: finishing its move may need their names.
  remove_made_files(killed);
  std::vector<std::string> moved = move_journal_recover();
  repack_journal_recover(moved);
  rename_uploads_back(killed);
  put_set_aside_back(killed);
  work_dir_recover(killed);
  remove_scratch_dirs();
  std::vector<std::string> filed = killed.filed;
  for (const std::string& source : moved) {
    std::string host = dos::absolute_host(source);
    filed.push_back(host);
    run_record_filed(host, true);
  }
  run_record_recovered(killed);
  return filed;
}

std::string fixed_name_in_the_way() {
  for (const char* name : {k_temp_list, k_sort_list, k_move_journal, k_repack_journal,
                           k_result_file}) {
    if (dos::link_type(name) != dos::FileType::Missing) {
      return name;
    }
  }
  return "";
}
