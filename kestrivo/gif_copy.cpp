#include "kestrivo/gif_copy.h"

#include <cstdio>

#include "kestrivo/gif_format.h"

namespace kestrivo {
namespace {

// A block cut off by the end of the file is reported; a failed read is
// reported once, by the command, which then fails, and after a failed
// write the copy is given up without a word.
void report_cut(const GifStream& in, const SpanWriter& out) {
  if (!in.failed && !out.failed) {
    std::printf("Error: Read Error\n");
  }
}

// What is left in the buffer goes out as it is.
void copy_available(GifStream& in, SpanWriter& out) {
  out.add(in.data(), in.available());
  in.consume(in.available());
}

// The whole sub-blocks at the start of the buffered data, with the
// terminator when it follows them: their length.
size_t whole_sub_blocks(const GifStream& in, bool* ended) {
  const uint8_t* p = in.data();
  size_t n = in.available();
  size_t span = 0;
  while (span < n && p[span] != 0 && span + 1 + p[span] <= n) {
    span += 1 + p[span];
  }
  *ended = span < n && p[span] == 0;
  return *ended ? span + 1 : span;
}

// One data sub-block chain, copied when `keep`, else passed over. A copy
// cut off by the end of the file is closed with a terminator; a sub-block
// cut off keeps the bytes that arrived under a length byte that counts
// them, so that the copy is a whole chain and a second copy changes
// nothing.
void walk_chain(GifStream& in, SpanWriter& out, bool keep) {
  for (;;) {
    bool ended = false;
    size_t span = whole_sub_blocks(in, &ended);
    if (keep) {
      out.add(in.data(), span);
    }
    in.consume(span);
    if (ended) {
      return;
    }
    // The buffer ends at or inside the next sub-block.
    if (!gif_stream_need(in, 1, &out)) {
      break;
    }
    if (gif_stream_need(in, size_t{1} + in.data()[0], &out)) {
      continue;
    }
    if (keep && in.available() > 1) {
      out.put_byte(static_cast<uint8_t>(in.available() - 1));
      out.add(in.data() + 1, in.available() - 1);
    }
    in.consume(in.available());
    if (keep) {
      report_cut(in, out);
    }
    break;
  }
  if (keep) {
    out.put_byte(0);
  }
}

// At 0x21: a comment is left out entirely, any other extension copied. A
// block cut off before its chain began is copied as it is, without a
// terminator, which a second copy would take for a part of the block.
void copy_extension(GifStream& in, SpanWriter& out) {
  if (!gif_stream_need(in, 2, &out)) {
    copy_available(in, out);
    report_cut(in, out);
    return;
  }
  bool comment = in.data()[1] == k_gif_comment_label;
  if (!comment) {
    out.add(in.data(), 2);
  }
  in.consume(2);
  walk_chain(in, out, !comment);
}

// At 0x2C: descriptor, local colour table, LZW code size, then the data; a
// cut before the data is copied as it is, as for an extension.
void copy_image(GifStream& in, SpanWriter& out) {
  size_t head = 1 + k_gif_image_descriptor_size;
  if (gif_stream_need(in, head, &out)) {
    uint8_t packed = in.data()[head - 1];
    if (packed & k_gif_colour_table_flag) {
      head += gif_colour_table_size(packed);
    }
    head += 1;
    if (gif_stream_need(in, head, &out)) {
      out.add(in.data(), head);
      in.consume(head);
      walk_chain(in, out, true);
      return;
    }
  }
  copy_available(in, out);
  report_cut(in, out);
}

}  // namespace

void copy_gif_blocks(GifStream& in, SpanWriter& out) {
  // Junk is reported once for each run of bad bytes, not for every byte,
  // so that a damaged file cannot flood tavrod's output window.
  bool in_bad_run = false;
  while (!out.failed && gif_stream_need(in, 1, &out)) {
    uint8_t c = in.data()[0];
    if (c == k_gif_trailer) {
      // The trailer and everything after it, unchanged.
      do {
        copy_available(in, out);
      } while (gif_stream_need(in, 1, &out));
      return;
    }
    if (c != k_gif_extension && c != k_gif_image) {
      if (!in_bad_run) {
        std::printf("Error: Bad data in GIF stream\n");
      }
      in_bad_run = true;
      in.consume(1);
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

}  // namespace kestrivo
