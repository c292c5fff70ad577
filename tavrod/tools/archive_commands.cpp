#include "tavrod/tools/archive_commands.h"

#include <cstdlib>
#include <cstring>

#include "tavrod/config/archiver_table.h"
#include "tavrod/config/config.h"
#include "tavrod/config/remap.h"
#include "tavrod/console/capture.h"
#include "tavrod/console/log.h"
#include "tavrod/console/status_screen.h"
#include "tavrod/dos/file_ops.h"
#include "tavrod/dos/path_text.h"
#include "tavrod/files/run_record.h"
#include "tavrod/lists/file_moves.h"
#include "tavrod/lists/own_names.h"
#include "tavrod/files/file_helpers.h"
#include "tavrod/tools/command_line.h"
#include "tavrod/tools/launcher.h"

namespace {

/// The run cannot go on when an upload's name or the current directory
/// cannot be put back.
const int k_exit_archive_step = 8;

/// A missing program, as shells report it.
const int k_command_not_found = 127;

bool changes_directory(int kind) {
  return kind == k_kind_dwc || kind == k_kind_ha || kind == k_kind_hap || kind == k_kind_zoo ||
         kind == k_kind_cod;
}

/// The temporary name some unpackers need for an upload whose extension
/// is not their own: the upload's drive and directory and a fixed name.
std::string temporary_name(const std::string& upload, int kind) {
  const char* ext = kind == k_kind_dwc ? ".DWC" : kind == k_kind_hap ? ".HAP" : ".HPK";
  const char* name = kind == k_kind_dwc ? k_dwc_temp : kind == k_kind_hap ? k_hap_temp : k_hpk_temp;
  dos::PathParts parts = dos::split_path(upload);
  if (dos::equal_no_case(parts.ext, ext)) {
    return upload;
  }
  return parts.drive + parts.dir + name;
}

std::string unpack_command(int kind, const std::string& archive) {
  const std::string& p = g_config.UnpackUtil[kind];
  std::string s = ArchiverTable[kind].unpack_switches;
  std::string a = command_path(archive);
  std::string w = command_path(g_config.WorkPrefix);
  switch (kind) {
    case k_kind_arc_plus:
      if (dos::upper_case(p).find("XARC.EXE") != std::string::npos) {
        return p + " /o " + a + " " + w;
      }
      return p + " " + s + " " + a + " " + w + "*.*";
    case k_kind_ha:
    case k_kind_zoo:
      return p + " " + s + " " + a;
    case k_kind_hap:
      return p + " " + s + " " + a + " *.*";
    case k_kind_sqz:
      // SQZ wants the work directory with a slash for its last character.
      return p + " " + s + " " + a + " " + w.substr(0, w.size() - 1) + "/";
    case k_kind_cod:
      return p + " -DB " + a + " *.* -O";
    case k_kind_uc2:
      return p + " " + s + " " + a + " #" + w;
    default:
      return p + " " + s + " " + a + " " + w;
  }
}

/// The upload takes the temporary name only where that name is free (in
/// any case of letters): it never replaces another upload. Recorded first,
/// so that the run after a killed one gives the upload its name back.
int take_temporary_name(const std::string& upload, const std::string& temporary) {
  if (dos::equal_no_case(upload, temporary)) {
    return 0;
  }
  run_record_renaming(upload, temporary);
  if (dos::rename_no_replace(upload, temporary) != 0) {
    run_record_renamed_back(upload);
    return -1;
  }
  return 0;
}

int give_name_back(const std::string& temporary, const std::string& upload) {
  if (dos::equal_no_case(upload, temporary)) {
    return 0;
  }
  if (dos::rename_no_replace(temporary, upload) != 0) {
    return -1;
  }
  run_record_renamed_back(upload);
  return 0;
}

}  // namespace

int copy_into_work_dir(const std::string& upload, std::string* copy) {
  dos::PathParts parts = dos::split_path(upload);
  std::string dest = g_config.WorkPrefix + parts.name + parts.ext;
  if (copy != nullptr) {
    *copy = dest;
  }
  std::string a = command_path(upload);
  std::string d = command_path(dest);
  log_printf(1, "# DOS Command: COPY %s %s\n", a.c_str(), d.c_str());
  screen_printf(3, "CmdLine: COPY %s %s", a.c_str(), d.c_str());
  if (shell_copy(dest, upload) > 0) {
    return 0;
  }
  // An upload that can be read but not copied met a work directory that
  // could not take it; an empty or unreadable one is a failed copy.
  return file_size(upload) > 0 ? k_unpack_no_room : -1;
}

namespace {

/// The run's lists and records live in the directory it started in: a run
/// that cannot get back there ends, and says so.
[[noreturn]] void cannot_return(const std::string& dir) {
  log_printf(0, "! Unable to return to {%s}: %s\n", dir.c_str(), strerror(errno));
  exit(k_exit_archive_step);
}

}  // namespace

int unpack_upload(const std::string& path, int kind) {
  if (kind == k_kind_unknown || is_image_kind(kind)) {
    return copy_into_work_dir(path);
  }
  std::string noted_dir;
  if (changes_directory(kind)) {
    noted_dir = dos::current_directory();
    if (noted_dir.empty() || change_dir(g_config.WorkPath) != 0) {
      return -1;
    }
  }
  bool renames = kind == k_kind_dwc || kind == k_kind_hap || kind == k_kind_hpk;
  std::string archive = renames ? temporary_name(path, kind) : path;
  if (renames && take_temporary_name(path, archive) != 0) {
    if (!noted_dir.empty() && change_dir(noted_dir) != 0) {
      cannot_return(noted_dir);
    }
    return -1;
  }
  int result = run_logged("# Unpack CMD: %s \n", unpack_command(kind, archive), kind == k_kind_uc2);
  if (renames && give_name_back(archive, path) != 0) {
    // The run's record still shows the temporary name: the next run puts
    // the upload's own name back.
    log_printf(0, "! Unable to rename {%s} back to {%s}: the next run does\n", archive.c_str(),
               path.c_str());
    exit(k_exit_archive_step);
  }
  if (!noted_dir.empty() && change_dir(noted_dir) != 0) {
    cannot_return(noted_dir);
  }
  if ((result == -1 && program_start_lacked_resources()) || result == k_unpacker_no_resources_status) {
    return k_unpack_no_resources;
  }
  if (result == -1 || result == k_command_not_found) {
    return k_unpack_not_started;
  }
  return result == k_unpacker_no_room_status ? k_unpack_no_room : result;
}

int repack_upload(const std::string& target, int repack_kind) {
  std::string command = g_config.PackUtil[repack_kind] + " " +
                        ArchiverTable[repack_kind].pack_switches + " " + command_path(target) +
                        " " + command_path(g_config.WorkPrefix) + "*.*";
  return run_logged("# Repack CMD: %s\n", command);
}

long long shell_copy(const std::string& new_path, const std::string& old_path) {
  capture_begin(0, 15, 79, screen_rows() - 2, 0x2F);
  capture_fresh_line();
  long long copied = copy_file(new_path, old_path);
  capture_end();
  if (copied < 0) {
    return -1;
  }
  return file_size(new_path);
}

int change_dir(const std::string& path) { return dos::change_directory(path) == 0 ? 0 : -1; }
