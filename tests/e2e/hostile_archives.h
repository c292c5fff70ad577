// Hostile uploads that the adapters' byte-built fixtures do not make: a zip
// bomb that expands to gigabytes, ZIP entries whose mode says device or FIFO,
// and tar archives that Tavrod's kind detection takes for ZOO or LZH (the
// unpackers read them as tar and get links, devices and FIFOs from them).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hostile {

/// A ZIP whose one entry inflates to `expands_to` zero bytes (at most 4 GB,
/// in a few megabytes) while its headers declare `declared` bytes.
std::string zip_bomb(uint64_t expands_to, uint32_t declared);

/// A stored ZIP entry whose Unix mode is `mode` (S_IFIFO | 0644, say).
std::string zip_with_mode(const std::string& name, const std::string& data, unsigned mode);

/// One member of a tar archive: `type` is the ustar type flag ('0' file,
/// '1' hard link, '2' symbolic link, '3' character device, '6' FIFO).
struct TarMember {
  std::string name;
  char type = '0';
  std::string link;
  std::string data;
};
std::string tar_archive(const std::vector<TarMember>& members);
/// The same tar with the ZOO signature in the first header's name field,
/// behind the name's end: Tavrod detects a ZOO, unar unpacks a tar.
std::string tar_as_zoo(const std::vector<TarMember>& members);

}  // namespace hostile
