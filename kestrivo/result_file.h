// The result file of a passed image test, which tavrod reads and deletes.
#pragma once

#include <string>

#include "kestrivo/image_info.h"

namespace kestrivo {

/// Creates or empties `path` and writes width, height and colours, one
/// signed decimal a line, as DOS text (CR LF), the way tavrod reads it.
/// A file that cannot be written is left as it is, without a word.
void write_result(const std::string& path, const ImageInfo& info);

}  // namespace kestrivo
