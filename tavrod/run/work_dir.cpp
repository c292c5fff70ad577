#include "tavrod/run/work_dir.h"

#include <cerrno>
#include <cstring>

#include "tavrod/config/config.h"
#include "tavrod/console/log.h"
#include "tavrod/dos/file_ops.h"
#include "tavrod/dos/host_dirs.h"
#include "tavrod/dos/place_probe.h"
#include "tavrod/dos/tree.h"
#include "tavrod/files/run_record.h"

namespace {

/// Whether this run makes the work directory for every upload, or uses
/// one it found empty and leaves it there.
bool g_found = false;
/// Whether an upload's work directory exists now (made, not yet cleared).
bool g_in_use = false;
/// Its absolute host path, mapped once for the run.
std::string g_host;

/// Does the record of a killed (or live) run show `host` as its work
/// directory? A look that changes nothing.
bool record_shows(const std::string& host) {
  KilledRun run;
  if (!run_record_peek(&run)) {
    return false;
  }
  for (const KilledRun::Thing& thing : run.things) {
    if (thing.host == host) {
      return true;
    }
  }
  return false;
}

std::string problem_of(dos::DirState state, const std::string& host) {
  switch (state) {
    case dos::DirState::link:
      return "Workpath {" + g_config.WorkPath + "} (" + host +
             ") is a symbolic link: Tavrod unpacks only into a directory of its own";
    case dos::DirState::other:
      return "Workpath {" + g_config.WorkPath + "} (" + host + ") is not a directory";
    case dos::DirState::unreadable:
      return "Workpath {" + g_config.WorkPath + "} (" + host + ") cannot be read";
    case dos::DirState::full:
      return "Workpath {" + g_config.WorkPath + "} (" + host +
             ") holds files that no run of Tavrod put there: nothing was deleted";
    default:
      return "";
  }
}

}  // namespace

std::string work_dir_problem() {
  std::string host = dos::absolute_host(g_config.WorkPath);
  if (host.empty()) {
    return "";
  }
  dos::DirState state = dos::dir_state(host);
  if (state == dos::DirState::full && record_shows(host)) {
    return "";  // a killed run's: the next run empties it
  }
  return problem_of(state, host);
}

bool work_dir_prepare() {
  g_found = false;
  g_host = dos::absolute_host(g_config.WorkPath);
  const std::string& host = g_host;
  if (host.empty()) {
    return true;  // a drive without a host directory fails at the first make
  }
  dos::DirState state = dos::dir_state(host);
  if (state == dos::DirState::missing) {
    return true;
  }
  if (state == dos::DirState::empty) {
    g_found = true;
    run_record_found(g_config.WorkPath);
    return true;
  }
  log_printf(0, "! %s\n", problem_of(state, host).c_str());
  return false;
}

bool work_dir_is_plain(std::string* odd) {
  auto plain = [odd](const std::string& relative, const dos::DirEntry& e) {
    if (e.type == dos::FileType::Directory || (e.type == dos::FileType::Regular && e.links == 1)) {
      return true;
    }
    if (odd != nullptr) {
      *odd = relative + (e.type == dos::FileType::Symlink   ? " is a symbolic link"
                         : e.type == dos::FileType::Regular ? " is a hard link"
                                                            : " is a device, FIFO or socket");
    }
    return false;
  };
  return g_host.empty() ? dos::walk_tree(g_config.WorkPath, plain)
                        : dos::walk_host_tree(g_host, plain);
}

bool work_dir_gone() { return !dos::is_directory(g_config.WorkPath); }

bool work_dir_short_of_room(long long need) {
  unsigned long long bytes = 0, files = 0;
  if (!dos::room_left(g_config.WorkPath, &bytes, &files)) {
    return false;
  }
  return files == 0 || bytes < static_cast<unsigned long long>(need < 0 ? 0 : need);
}

bool work_dir_make() {
  if (g_found) {
    // Emptied after every upload: still a directory, still empty.
    if (dos::dir_state(g_config.WorkPath) == dos::DirState::empty) {
      g_in_use = true;
      return true;
    }
    log_printf(0, "! Workpath {%s} was changed by another program\n", g_config.WorkPath.c_str());
    return false;
  }
  // The intent is record enough: a directory made since it was written is
  // this run's (a work directory is made and removed for every upload, and
  // a second look and write for each would cost as much as the rest).
  run_record_making(g_host, true);
  int err = g_host.empty() ? ENOENT : dos::make_host_dir(g_host);
  if (err == 0) {
    g_in_use = true;
    return true;
  }
  run_record_gone(g_host, true);
  if (err == EEXIST) {
    log_printf(0, "! Workpath {%s} was made by another program meanwhile: nothing was deleted\n",
               g_config.WorkPath.c_str());
    return false;
  }
  log_printf(0, "! Unable to create workpath {%s}\n", g_config.WorkPath.c_str());
  if (!g_host.empty()) {
    log_printf(0, "? %s: %s\n", g_host.c_str(), strerror(err));
  }
  return false;
}

bool work_dir_clear() {
  g_in_use = false;
  int err = g_found          ? dos::empty_tree(g_config.WorkPath)
            : g_host.empty() ? dos::remove_tree(g_config.WorkPath)
                             : dos::remove_host_tree(g_host);
  if (err == 0 || err == ENOENT) {
    if (!g_found) {
      run_record_gone(g_host, true);
    }
    return true;
  }
  log_printf(0, "! Unable to empty workpath {%s}: %s\n", g_config.WorkPath.c_str(), strerror(err));
  // What is left is this run's: the record stays, so that the next run
  // empties it instead of refusing it as another program's.
  run_record_keep();
  return false;
}

void work_dir_recover(const KilledRun& killed) {
  for (const KilledRun::Thing& thing : killed.things) {
    if (!killed_run_made(thing, true)) {
      continue;
    }
    if (thing.found) {
      if (dos::dir_state(thing.host) != dos::DirState::empty && dos::empty_tree(thing.host) == 0) {
        log_printf(0, "? Emptied the workpath %s, which a killed run left full\n", thing.host.c_str());
      }
    } else if (dos::remove_tree(thing.host) == 0) {
      log_printf(0, "? Removed the workpath %s, which a killed run left\n", thing.host.c_str());
    }
  }
}

void work_dir_note_start() { dos::note_start_directory(); }

void work_dir_at_exit() {
  if (!dos::return_to_start_directory()) {
    return;
  }
  if (g_in_use) {
    work_dir_clear();
  }
}
