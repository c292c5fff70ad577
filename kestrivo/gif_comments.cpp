#include "kestrivo/gif_comments.h"

#include <cstdio>
#include <cstring>
#include <memory>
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
int finish_edit(const GifStream& in, SpanWriter& out, bool comment_failed, Replacement* temp) {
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

}  // namespace

int edit_gif_comments(const std::string& gif_file, const std::string* comment_file, size_t read_size) {
  std::unique_ptr<uint8_t[]> io_buffer(new (std::nothrow) uint8_t[k_comment_piece_size]);
  GifStream gif;
  if (!io_buffer || !gif_stream_init(&gif, read_size)) {
    std::printf("Error: Cannot allocate I/O buffer.\n");
    return 1;
  }
  size_t header_size = read_gif_header(gif_file, &gif);
  if (header_size == 0) {
    return 1;
  }
  Replacement temp;
  if (replacement_begin(gif_file, gif.st, &temp) != 0) {
    std::printf("Error: Unable to open temporary file.\n");
    return 1;
  }
  if (comment_file != nullptr) {
    raise_version_to_89a(gif.buf.get() + gif.pos);
  }
  SpanWriter out(temp.fd);
  out.add(gif.data(), header_size);
  gif.consume(header_size);
  bool comment_failed = false;
  if (comment_file != nullptr) {
    comment_failed = write_comment_block(*comment_file, io_buffer.get(), out) != 0;
  }
  copy_gif_blocks(gif, out);
  return finish_edit(gif, out, comment_failed, &temp);
}

int insert_gif_comment(const std::string& gif_file, const std::string& comment_file) {
  return edit_gif_comments(gif_file, &comment_file, k_gif_read_size);
}

int delete_gif_comments(const std::string& gif_file) {
  return edit_gif_comments(gif_file, nullptr, k_gif_read_size);
}

}  // namespace kestrivo
