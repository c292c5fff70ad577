// The steps of a GIF comment edit, each reporting its own "Error: " lines.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "kestrivo/byte_writer.h"
#include "kestrivo/input_file.h"

namespace kestrivo {

/// The transfer unit: it holds the header with its global colour table, and
/// the comment file is read in pieces of this size.
const size_t k_io_buffer_size = 32768;

/// The GIF being edited: open for reading after its header, which lies at
/// the start of the io buffer.
struct GifInput {
  std::unique_ptr<ByteReader> in;
  struct stat st = {};
  size_t header_size = 0;
};

/// Opens the GIF and reads header, screen descriptor and global colour
/// table into `io_buffer`. 0, or 1 after its message.
int read_gif_header(const std::string& path, uint8_t* io_buffer, GifInput* gif);

/// Writes the comment extension with the bytes of `comment_file`, in
/// sub-blocks of 255 that restart at every piece of the io buffer's size.
/// Returns 1 only for a read error of the comment file.
int write_comment_block(const std::string& comment_file, uint8_t* io_buffer, ByteWriter& out);

/// Copies the blocks up to and including the trailer, without comment
/// extensions. Stops early when the output has failed.
void copy_gif_blocks(ByteReader& in, ByteWriter& out);

/// Copies everything after the trailer unchanged.
void copy_remainder(ByteReader& in, ByteWriter& out);

}  // namespace kestrivo
