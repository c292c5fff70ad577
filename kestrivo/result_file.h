// The result file of a passed image test, which tavrod reads and deletes.
#pragma once

#include <string>

#include "kestrivo/image_info.h"

namespace kestrivo {

/// Creates or empties `path` and writes width, height and colours, one
/// signed decimal a line, as DOS text (CR LF), the way tavrod reads it.
/// Only a regular file of that name with no other name, or a new one, is
/// written: a link, a FIFO, a device or a directory there is left alone,
/// like a file that cannot be written, without a word.
void write_result(const std::string& path, const ImageInfo& info);

}  // namespace kestrivo
