/*
 * Matches the command word, ignoring case, first against a table of image tests and then against
 * the two GIF comment edits. The matching runner prints its messages around a single call that
 * does the work, and passes that call's result back as the return value of run_command. No state
 * is kept between calls.
 */
#include "kestrivo/dispatch.h"

#include <strings.h>

#include <cstdio>

#include "kestrivo/gif_comments.h"
#include "kestrivo/image_tests.h"
#include "kestrivo/result_file.h"

namespace kestrivo {
namespace {

const char* const k_version = "v1.30";
const int k_usage_exit = 5;

using ImageTest = int (*)(const std::string&, ImageInfo*);

struct ImageCommand {
  const char* word;
  ImageTest test;
  // False for JPG: its size is not printed, yet write_result still gets its ImageInfo.
  bool prints_resolution;
};

const ImageCommand k_image_commands[] = {
    {"GIF", test_gif, true},
    {"JPG", test_jpg, false},
    {"PCX", test_pcx, true},
};

int usage() {
  std::printf("This module is for use with the Tavrod package, and cannot be run\n");
  std::printf("in stand-alone mode.\n");
  return k_usage_exit;
}

int run_image_test(const ImageCommand& command, const char* image, const char* result_file) {
  std::printf("Processing %s: %s\n", command.word, image);
  ImageInfo info;
  int result = command.test(image, &info);
  // Returning here skips write_result, so a result file from an earlier run stays as it was.
  if (result != 0) {
    std::printf("Image Test Failed.\n");
    return result;
  }
  if (command.prints_resolution) {
    std::printf("Resolution    : %dx%dx%d\n", info.width, info.height, info.colours);
  }
  std::printf("Image Test Passed.\n");
  // The outcome of the write is not looked at: a passed image returns 0 regardless.
  write_result(result_file, info);
  return 0;
}

int run_add_comment(const char* gif, const char* comment_file) {
  std::printf("Processing GIF: %s\n", gif);
  int result = insert_gif_comment(gif, comment_file);
  std::printf(result == 0 ? "Comment Added.\n" : "Unable to Add Comment.\n");
  return result;
}

int run_remove_comments(const char* gif) {
  std::printf("Processing GIF: %s\n", gif);
  int result = delete_gif_comments(gif);
  std::printf(result == 0 ? "Comment Removed.\n" : "Unable to Remove Comment.\n");
  return result;
}

}  // namespace

int run_command(int argc, char** argv) {
  // Program name, word and two operands; DELGIFCMT needs the last one too, though its value is
  // ignored.
  if (argc != 4) {
    return usage();
  }
  std::printf("Tavrod Image Utility, Version %s\n", k_version);
  std::printf("Tests GIF, JPG and PCX uploads and edits GIF comments for Tavrod\n\n");
  const char* word = argv[1];
  for (const ImageCommand& command : k_image_commands) {
    if (strcasecmp(word, command.word) == 0) {
      return run_image_test(command, argv[2], argv[3]);
    }
  }
  if (strcasecmp(word, "ADDGIFCMT") == 0) {
    return run_add_comment(argv[2], argv[3]);
  }
  if (strcasecmp(word, "DELGIFCMT") == 0) {
    return run_remove_comments(argv[2]);
  }
  // An unknown word ends here after the banner, while a wrong count prints the usage lines alone.
  return usage();
}

}  // namespace kestrivo
