#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "kestrivo/gif_copy.h"
#include "kestrivo/gif_format.h"
#include "kestrivo/input_file.h"

namespace kestrivo {
namespace {

const size_t k_sub_block_max = 255;

// One piece of the comment file as sub-blocks of 255, the last one shorter.
// Copied at once: the next piece is read into the same place.
void write_piece(const uint8_t* data, size_t n, SpanWriter& out) {
  while (n > 0) {
    size_t k = std::min(n, k_sub_block_max);
    out.put_byte(static_cast<uint8_t>(k));
    out.put(data, k);
    data += k;
    n -= k;
  }
}

}  // namespace

int write_comment_block(const std::string& comment_file, uint8_t* io_buffer, SpanWriter& out) {
  int fd = open_regular_file(comment_file);
  if (fd < 0) {
    std::printf("Error: Could not open \"%s\": skipping.\n", comment_file.c_str());
    return 0;
  }
  out.put_byte(k_gif_extension);
  out.put_byte(k_gif_comment_label);
  int result = 0;
  for (;;) {
    long n = read_full(fd, io_buffer, k_comment_piece_size);
    if (n < 0) {
      // A comment cut short would be stamped as if it were whole.
      std::printf("Error: Read Error\n");
      result = 1;
      break;
    }
    write_piece(io_buffer, static_cast<size_t>(n), out);
    if (static_cast<size_t>(n) < k_comment_piece_size || out.failed) {
      break;
    }
  }
  out.put_byte(0);
  close(fd);
  return result;
}

}  // namespace kestrivo
