// The archive readers on any bytes. The first byte picks the reader (ZIP,
// ARJ, ARC+), the rest is the archive. A listing never names a file that an
// unpacker would put outside the work directory, an ARC entry holds no
// separator of its own, and the archive read from a file lists exactly as
// the same bytes in memory.
#include <memory>
#include <string>

#include "fuzz/fuzz_support.h"
#include "tavrod/config/archive_type.h"
#include "tavrod/dos/file.h"
#include "tavrod/tools/archive_listing.h"

namespace {

const int k_kinds[] = {k_kind_zip, k_kind_arj, k_kind_arc_plus};

bool same(const ArchiveListing& a, const ArchiveListing& b) {
  if (a.crc != b.crc || a.files.size() != b.files.size()) {
    return false;
  }
  for (size_t i = 0; i < a.files.size(); ++i) {
    const ListedFile& x = a.files[i];
    const ListedFile& y = b.files[i];
    if (x.name != y.name || x.size != y.size || x.crc != y.crc) {
      return false;
    }
  }
  return true;
}

void check_names(int kind, const ArchiveListing& listing) {
  for (const ListedFile& f : listing.files) {
    FUZZ_CHECK(is_safe_stored_name(f.name));
    if (kind != k_kind_zip) {
      FUZZ_CHECK(f.size <= 0xFFFFFFFFu);
    }
    if (kind == k_kind_arc_plus) {
      FUZZ_CHECK(f.crc <= 0xFFFF);
      // Separators come only from subdirectories, one 12-byte name each.
      size_t start = 0;
      for (size_t slash = f.name.find('/'); start <= f.name.size();
           slash = f.name.find('/', start)) {
        size_t end = slash == std::string::npos ? f.name.size() : slash;
        FUZZ_CHECK(end > start && end - start <= 12);
        start = end + 1;
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = fuzz_support::scratch("NEW.ARC");
  fuzz_support::InputParts parts(data, size);
  int kind = k_kinds[parts.byte() % 3];
  std::string bytes = parts.rest();

  ArchiveBytes in_memory(&bytes);
  ArchiveListing listing;
  std::string err;
  bool listed = list_archive(kind, &in_memory, &listing, &err);
  if (listed) {
    check_names(kind, listing);
  } else {
    FUZZ_CHECK(!err.empty());
  }

  fuzz_support::write_file(path, bytes);
  std::unique_ptr<dos::File> file = dos::open_file(path, "rb", dos::k_share_deny_none);
  FUZZ_CHECK(file);
  ArchiveBytes on_disk(file.get());
  ArchiveListing again;
  std::string err_again;
  FUZZ_CHECK(list_archive(kind, &on_disk, &again, &err_again) == listed);
  FUZZ_CHECK(!listed || same(listing, again));
  FUZZ_CHECK(listed || err == err_again);
  return 0;
}
