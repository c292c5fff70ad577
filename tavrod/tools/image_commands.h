// The image utility's commands: image test and GIF comments.
#pragma once

#include <string>

#include "tavrod/lists/own_names.h"


/// 2 not an image kind (nothing run), 0 good image (width, height and
/// colours from the result file, 0 when there is none), 1 bad image, -1 the
/// utility could not be run or gave an unexpected exit code.
int test_image(const std::string& path, int kind, int* width, int* height, int* colours);

/// The image utility's exit code in the last test_image, -1 when it could
/// not be run at all.
extern int image_exit_status;

/// The utility's exit code (0 done), or -1 when it could not be started.
int add_gif_comment(const std::string& path, const std::string& comment_file);
int remove_gif_comment(const std::string& path);
