// The three image tests. Each returns the process exit code that the
// dispatcher passes on: 0 pass (with `info` filled), 1 bad file, 2 the file
// cannot be opened (the JPG test uses 1 for that). Only regular files are
// opened; anything else counts as a file that cannot be opened.
#pragma once

#include <string>

#include "kestrivo/image_info.h"

namespace kestrivo {

/// Walks the GIF's block structure: fails when the file does not begin
/// with "G" or ends inside a data sub-block chain. Reports the logical
/// screen size and the global colour table's size.
int test_gif(const std::string& path, ImageInfo* info);

/// Reads the file through and reports 0, 0, 0.
int test_jpg(const std::string& path, ImageInfo* info);

/// Reads the 128-byte header (missing bytes count as 0); every file that
/// can be opened passes.
int test_pcx(const std::string& path, ImageInfo* info);

}  // namespace kestrivo
