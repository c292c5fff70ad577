/*
 * Creates and removes files in step with the run record: the intent is noted before creation, the
 * end only after removal, so a kill in between leaves a line for the next run.
 */
#include "tavrod/files/own_file.h"

#include <cerrno>

#include "tavrod/files/run_record.h"

std::unique_ptr<dos::File> own_file_create(const std::string& path, const char* mode, int share,
                                           int* err) {
  int dummy = 0;
  if (err == nullptr) {
    err = &dummy;
  }
  run_record_making(path);
  std::string exclusive = std::string(mode) + "x";
  std::unique_ptr<dos::File> file = dos::open_file(path, exclusive.c_str(), share, err);
  if (file) {
    run_record_made(path);
  } else {
    // Withdraws the intent noted above, since this run made no file there.
    run_record_gone(path);
  }
  return file;
}

void own_file_remove(std::unique_ptr<dos::File>* file, const std::string& path) {
  if (*file) {
    dos::remove_held(file, path);
    run_record_gone(path);
  }
}
