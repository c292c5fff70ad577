/*
 * Points a test BBS at the real archivers and scanner, and picks out of a directory listing what a
 * run forgot to clean up. The configuration changes at once, but the returned environment counts
 * only when the caller passes it to the run.
 */
#include "tests/e2e/real_tools.h"

#include <cstdlib>

#include "adapters/adapter_run.h"

namespace e2e {

std::string eicar() {
  return "X5O!P%@AP[4\\PZX54(P^)7CC)7}$EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*";
}

std::vector<std::string> use_real_tools(Bbs* bbs) {
  for (const char* key : {"ZIP_UNPACK_UTIL", "ZIP_PACK_UTIL", "SCAN_UTIL", "IMAGE_UTIL"}) {
    bbs->remove(key);
  }
  // ClamAV without downloads: one signature, the MD5 and size of the file.
  std::string sample = bbs->dir / "eicar.com";
  testing_support::write_file(sample, eicar());
  testing_support::RunResult md5 = testing_support::run({"md5sum", sample});
  std::string db = bbs->dir / "eicar.hdb";
  // md5sum prints 32 hex digits before the file name, so the cut leaves the bare digest.
  testing_support::write_file(db, md5.out.substr(0, 32) + ":" + std::to_string(eicar().size()) +
                                      ":Eicar-Test-Signature\n");
  testing_support::run({"rm", "-f", sample});
  const char* bin = std::getenv("TAVROD_BIN");
  return {"TAVROD_LIBEXEC=" + adapter_run::libexec_dir(),
          std::string("PATH=") + (bin ? bin : ".") + ":/usr/bin:/bin", "TAVROD_CLAMAV_DB=" + db};
}

std::vector<std::string> tree(const std::string& dir) { return adapter_run::tree(dir); }

std::vector<std::string> leftovers(const std::string& dir) {
  std::vector<std::string> found;
  for (const std::string& line : tree(dir)) {
    std::string path = line.substr(0, line.rfind(' '));
    std::string name = path.substr(path.rfind('/') + 1);
    // "WORK" is compared with the whole path and so matches only directly below `dir`; the other
    // names match at any depth.
    if (path == "WORK" || name.compare(0, 8, ".tavrod-") == 0 || name.compare(0, 8, "$TAVROD$") == 0 ||
        name == "KESTRIVO.$$$" || name == "IMGTEST.$$$") {
      found.push_back(line);
    }
  }
  return found;
}

}  // namespace e2e
