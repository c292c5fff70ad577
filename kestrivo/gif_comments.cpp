#include "kestrivo/gif_comments.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "kestrivo/gif_copy.h"
#include "kestrivo/replacement.h"

namespace kestrivo {
namespace {

// Comments became part of the format with 89a.
void raise_version_to_89a(uint8_t* header) {
  if (memcmp(header + 3, "89a", 3) < 0) {
    memcpy(header + 3, "89a", 3);
  }
}

// Puts the copy in the GIF's place, or leaves the GIF as it was when any
// byte of the copy may be missing: a failed read of the GIF, or a write,
// flush or close of the copy that failed (a full disk).
int finish_edit(ByteReader& in, ByteWriter& out, bool comment_failed, Replacement* temp) {
  bool written = out.flush();
  if (in.failed) {
    std::printf("Error: Read Error\n");
  }
  if (!written) {
    std::printf("Error: Write Error\n");
  }
  if (in.failed || !written || comment_failed) {
    replacement_discard(temp);
    return 1;
  }
  if (replacement_commit(temp) != 0) {
    std::printf("Error: Write Error\n");
    return 1;
  }
  return 0;
}

// Both commands; `comment_file` is null for the removal.
int edit_gif(const std::string& gif_file, const std::string* comment_file) {
  std::unique_ptr<uint8_t[]> io_buffer(new (std::nothrow) uint8_t[k_io_buffer_size]);
  if (!io_buffer) {
    std::printf("Error: Cannot allocate I/O buffer.\n");
    return 1;
  }
  GifInput gif;
  if (read_gif_header(gif_file, io_buffer.get(), &gif) != 0) {
    return 1;
  }
  Replacement temp;
  if (replacement_begin(gif_file, gif.st, &temp) != 0) {
    std::printf("Error: Unable to open temporary file.\n");
    return 1;
  }
  if (comment_file != nullptr) {
    raise_version_to_89a(io_buffer.get());
  }
  ByteWriter out(temp.fd);
  out.write(io_buffer.get(), gif.header_size);
  bool comment_failed = false;
  if (comment_file != nullptr) {
    comment_failed = write_comment_block(*comment_file, io_buffer.get(), out) != 0;
  }
  copy_gif_blocks(*gif.in, out);
  copy_remainder(*gif.in, out);
  return finish_edit(*gif.in, out, comment_failed, &temp);
}

}  // namespace

int insert_gif_comment(const std::string& gif_file, const std::string& comment_file) {
  return edit_gif(gif_file, &comment_file);
}

int delete_gif_comments(const std::string& gif_file) { return edit_gif(gif_file, nullptr); }

}  // namespace kestrivo
