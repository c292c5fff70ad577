// Files that a run makes under Tavrod's fixed names ("$TAVROD$.TMP",
// "$TAVROD$.!2!" and the like): made only where the name is free, never
// through a link, locked, and recorded in the run's record, so that a file
// of the same name that Tavrod did not make is never emptied or deleted.
#pragma once

#include <memory>
#include <string>

#include "tavrod/dos/file.h"

/// Creates `path` with `mode` ("wt", "wb", "w+t") and sharing mode
/// `share`. Null with `*err` EEXIST when the name is taken by anything.
std::unique_ptr<dos::File> own_file_create(const std::string& path, const char* mode, int share,
                                           int* err = nullptr);

/// Removes `path`, the name of the file `*file` holds, then closes it; the
/// record notes it gone. Nothing when `*file` is empty.
void own_file_remove(std::unique_ptr<dos::File>* file, const std::string& path);
