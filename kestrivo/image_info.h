// What an image test reports to tavrod through the result file.
#pragma once

#include <cstdint>

namespace kestrivo {

/// Width, height and colours of a tested image. 16-bit signed, as tavrod
/// reads them back; a JPG test leaves all three 0.
struct ImageInfo {
  int16_t width = 0;
  int16_t height = 0;
  int16_t colours = 0;
};

}  // namespace kestrivo
