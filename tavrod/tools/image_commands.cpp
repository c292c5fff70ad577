#include "tavrod/tools/image_commands.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "tavrod/config/config.h"
#include "tavrod/console/log.h"
#include "tavrod/dos/file.h"
#include "tavrod/dos/file_ops.h"
#include "tavrod/dos/path_text.h"
#include "tavrod/files/run_record.h"
#include "tavrod/tools/command_line.h"

namespace {

/// A decimal number as the C runtime's atoi reads it, kept to 16 bits.
int read_number(const std::string& line) {
  long value = std::strtol(line.c_str(), nullptr, 10);
  return static_cast<int16_t>(value);
}

void read_result(int* width, int* height, int* colours) {
  int* places[3] = {width, height, colours};
  for (int* p : places) {
    *p = 0;
  }
  std::unique_ptr<dos::File> f = dos::open_file(k_result_file, "rt", dos::k_share_deny_none);
  if (!f) {
    return;
  }
  std::string line;
  for (int* p : places) {
    if (!f->read_line(&line)) {
      break;
    }
    *p = read_number(line);
  }
}

}  // namespace

int image_exit_status = 0;

int test_image(const std::string& path, int kind, int* width, int* height, int* colours) {
  const char* word = kind == k_kind_gif ? "GIF" : kind == k_kind_jpg ? "JPG"
                   : kind == k_kind_pcx ? "PCX" : nullptr;
  if (word == nullptr) {
    return 2;
  }
  std::string command =
      g_config.ImageUtil + " " + word + " " + command_path(path) + " " + k_result_file;
  // The name must be free: a file there is no result of this test (a
  // killed run's is gone by now), and it is never ours to delete.
  image_exit_status = -1;
  if (dos::link_type(k_result_file) != dos::FileType::Missing) {
    log_printf(0, "! {%s} is in the way: no image test of Tavrod's made it\n", k_result_file);
    return -1;
  }
  run_record_making(k_result_file);
  int result = run_logged("# ImageUtil CMD: %s \n", command);
  image_exit_status = result;
  if (result == 0) {
    read_result(width, height, colours);
  }
  // Only the image utility's own result goes.
  dos::FileType left = dos::link_type(k_result_file);
  if (left == dos::FileType::Regular) {
    int removed = dos::remove_file(k_result_file);
    if (removed == 0 || removed == ENOENT) {
      left = dos::FileType::Missing;
    }
  }
  if (left == dos::FileType::Missing) {
    run_record_gone(k_result_file);
  }
  if (result == 1 || result == 2) {
    return 1;
  }
  return result == 0 ? 0 : -1;
}

namespace {

/// A GIF edit writes the image utility's copy beside the GIF; the run's
/// record knows of it, so that the run after a killed one can remove it.
int run_gif_edit(const std::string& path, const std::string& command) {
  dos::PathParts parts = dos::split_path(path);
  std::string copy = parts.drive + parts.dir + k_gif_edit_temp;
  bool was_there = dos::link_type(copy) != dos::FileType::Missing;
  if (!was_there) {
    run_record_making(copy);
  }
  int result = run_logged("# ImageUtil CMD: %s \n", command);
  if (!was_there && dos::link_type(copy) != dos::FileType::Missing) {
    // A utility killed in its edit (a time-out, the OOM killer) left its
    // copy: made while this run waited, it is this run's to take away once
    // nobody holds it, or every later edit there would fail.
    std::unique_ptr<dos::File> left = dos::open_file(copy, "rb", dos::k_share_deny_all);
    if (left) {
      dos::remove_held(&left, copy);
      log_printf(0, "? Removed %s, which the image utility left\n", copy.c_str());
    }
  }
  if (!was_there && dos::link_type(copy) == dos::FileType::Missing) {
    run_record_gone(copy);
  }
  return result;
}

}  // namespace

int add_gif_comment(const std::string& path, const std::string& comment_file) {
  if (comment_file.empty()) {
    // ADD_GIF_COMMENT without a file: nothing to add, reported as a failure.
    return 1;
  }
  // The image utility goes on without a comment file it cannot read and
  // takes the uploader's comments out all the same: the GIF stays as it is.
  if (!dos::open_file(comment_file, "rbL", dos::k_share_deny_none)) {
    log_printf(0, "? GIF comment file {%s} cannot be read\n", comment_file.c_str());
    return 1;
  }
  std::string command = g_config.ImageUtil + " ADDGIFCMT " + command_path(path) + " " +
                        command_path(comment_file);
  return run_gif_edit(path, command);
}

int remove_gif_comment(const std::string& path) {
  std::string command = g_config.ImageUtil + " DELGIFCMT " + command_path(path) + " -";
  return run_gif_edit(path, command);
}
