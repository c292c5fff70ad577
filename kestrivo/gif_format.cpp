/*
 * Hops from length byte to length byte through a chain; a short skip means the data ended
 * mid-block.
 */
#include "kestrivo/gif_format.h"

#include "kestrivo/input_file.h"

namespace kestrivo {

int skip_sub_blocks(ByteReader& in) {
  for (;;) {
    int len = in.get_byte();
    if (len < 0) {
      return 1;
    }
    if (len == 0) {
      return 0;
    }
    if (in.skip(static_cast<size_t>(len)) < static_cast<size_t>(len)) {
      return 1;
    }
  }
}

}  // namespace kestrivo
