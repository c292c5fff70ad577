#include "tavrod/config/remap.h"

#include "tavrod/config/config.h"
#include "tavrod/dos/path_text.h"

std::string& remap_drive(std::string& path, bool reverse) {
  // Only a drive letter is remapped: the first letter of a relative host
  // path such as DATA\FILES.BBS is a name, not a drive.
  if (!dos::has_drive(path)) {
    return path;
  }
  for (int i = 0; i < g_config.RemapCount; ++i) {
    char match = reverse ? g_config.RemapTo[i] : g_config.RemapFrom[i];
    if (path[0] == match) {
      path[0] = dos::lower_char(reverse ? g_config.RemapFrom[i] : g_config.RemapTo[i]);
      break;
    }
  }
  return path;
}
