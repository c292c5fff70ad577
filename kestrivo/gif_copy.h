// The steps of a GIF comment edit, each reporting its own "Error: " lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "kestrivo/gif_stream.h"
#include "kestrivo/span_writer.h"

namespace kestrivo {

/// The comment file is read in pieces of this size, and its sub-blocks
/// restart at every piece.
const size_t k_comment_piece_size = 32768;

/// Opens the GIF (never through a symbolic link) into `gif`, whose buffer
/// is made, and reads its header, screen descriptor and global colour
/// table, which then lie at the start of the buffer. Their size, or 0
/// after its message.
size_t read_gif_header(const std::string& path, GifStream* gif);

/// Writes the comment extension with the bytes of `comment_file`, read in
/// pieces into `io_buffer` (k_comment_piece_size bytes). Returns 1 only
/// for a read error of the comment file.
int write_comment_block(const std::string& comment_file, uint8_t* io_buffer, SpanWriter& out);

/// Copies the blocks up to and including the trailer, without comment
/// extensions, and then everything after the trailer unchanged. Stops early
/// when the output has failed.
void copy_gif_blocks(GifStream& in, SpanWriter& out);

}  // namespace kestrivo
