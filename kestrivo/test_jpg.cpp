#include <cstdint>

#include "kestrivo/image_tests.h"
#include "kestrivo/input_file.h"

namespace kestrivo {

int test_jpg(const std::string& path, ImageInfo* info) {
  int fd = open_regular_file(path);
  if (fd < 0) {
    return 1;
  }
  // Read through, checking nothing; a read error ends the reading.
  ByteReader in(fd);
  while (in.ensure()) {
    in.consume(in.available());
  }
  *info = ImageInfo{};
  return 0;
}

}  // namespace kestrivo
