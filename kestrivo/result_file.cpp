#include "kestrivo/result_file.h"

#include <cstdio>

namespace kestrivo {

void write_result(const std::string& path, const ImageInfo& info) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) {
    return;
  }
  std::fprintf(f, "%d\r\n%d\r\n%d\r\n", info.width, info.height, info.colours);
  std::fclose(f);
}

}  // namespace kestrivo
