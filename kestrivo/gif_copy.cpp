#include "kestrivo/gif_copy.h"

#include <cstdio>

#include "kestrivo/gif_format.h"

namespace kestrivo {
namespace {

// A short read at the end of the file is reported; a failed read is
// reported once, by the command, which then fails.
void report_short_read(const ByteReader& in) {
  if (!in.failed) {
    std::printf("Error: Read Error\n");
  }
}

// The whole sub-blocks of a chain that lie in the buffer: their length.
size_t buffered_sub_blocks(const ByteReader& in) {
  const uint8_t* p = in.data();
  size_t n = in.available();
  size_t span = 0;
  while (span < n && p[span] != 0 && span + 1 + p[span] <= n) {
    span += 1 + p[span];
  }
  return span;
}

// Copies one chain; at its end, or at the end of the input, the
// terminator is written, so a cut-off chain is closed. A sub-block cut off
// keeps the bytes that arrived under a length byte that counts them, so
// that the copy is a whole chain and a second copy changes nothing. Runs
// of whole sub-blocks go out in one piece.
void copy_sub_blocks(ByteReader& in, ByteWriter& out) {
  while (!out.failed && in.ensure()) {
    size_t span = buffered_sub_blocks(in);
    if (span > 0) {
      out.write(in.data(), span);
      in.consume(span);
      continue;
    }
    // The terminator, or a sub-block that runs past the buffer.
    int len = in.get_byte();
    if (len == 0) {
      break;
    }
    uint8_t data[255];
    size_t got = in.read(data, static_cast<size_t>(len));
    if (got < static_cast<size_t>(len)) {
      report_short_read(in);
    }
    if (got > 0) {
      out.put_byte(static_cast<uint8_t>(got));
      out.write(data, got);
    }
  }
  out.put_byte(0);
}

// After 0x21: a comment is left out entirely, any other extension copied.
// A block cut off before its chain began is copied as it is, without a
// terminator, which a second copy would take for a part of the block.
void copy_extension(ByteReader& in, ByteWriter& out) {
  int label = in.get_byte();
  if (label == k_gif_comment_label) {
    skip_sub_blocks(in);
    return;
  }
  out.put_byte(k_gif_extension);
  if (label < 0) {
    report_short_read(in);
    return;
  }
  out.put_byte(static_cast<uint8_t>(label));
  copy_sub_blocks(in, out);
}

// After 0x2C: descriptor, local colour table, LZW code size, data; a cut
// before the data is copied as it is, as for an extension.
void copy_image(ByteReader& in, ByteWriter& out) {
  out.put_byte(k_gif_image);
  uint8_t descriptor[k_gif_image_descriptor_size];
  size_t got = in.read(descriptor, sizeof descriptor);
  out.write(descriptor, got);
  bool complete = got == sizeof descriptor;
  uint8_t packed = complete ? descriptor[k_gif_image_descriptor_size - 1] : 0;
  if (packed & k_gif_colour_table_flag) {
    size_t table = gif_colour_table_size(packed);
    complete = copy_bytes(in, out, table) == table;
  }
  int code_size = complete ? in.get_byte() : -1;
  if (code_size < 0) {
    report_short_read(in);
    return;
  }
  out.put_byte(static_cast<uint8_t>(code_size));
  copy_sub_blocks(in, out);
}

}  // namespace

void copy_gif_blocks(ByteReader& in, ByteWriter& out) {
  // Junk is reported once for each run of bad bytes, not for every byte,
  // so that a damaged file cannot flood tavrod's output window.
  bool in_bad_run = false;
  while (!out.failed) {
    int c = in.get_byte();
    if (c < 0) {
      return;
    }
    if (c == k_gif_trailer) {
      out.put_byte(k_gif_trailer);
      return;
    }
    if (c != k_gif_extension && c != k_gif_image) {
      if (!in_bad_run) {
        std::printf("Error: Bad data in GIF stream\n");
      }
      in_bad_run = true;
      continue;
    }
    in_bad_run = false;
    if (c == k_gif_extension) {
      copy_extension(in, out);
    } else {
      copy_image(in, out);
    }
  }
}

void copy_remainder(ByteReader& in, ByteWriter& out) {
  while (!out.failed && in.ensure()) {
    copy_bytes(in, out, in.available());
  }
}

}  // namespace kestrivo
