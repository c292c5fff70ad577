/*
 * Builds the new archive in a staging directory next to the target, lists it again and compares it
 * with the work directory, and only then renames it over the target. Until that rename a failure
 * returns with the target untouched. Files are read through one open descriptor of the work
 * directory, and with `move` they are removed last.
 */
#include "adapters/src/pack.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <set>

#include "adapters/src/entry_names.h"
#include "adapters/src/staging.h"
#include "adapters/src/tree_remove.h"

namespace adapter {
namespace {

// "NEW.ZIP" gives ".", "/NEW.ZIP" gives "/" and "a/b/NEW.ZIP" gives "a/b".
std::string parent_dir(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    return ".";
  }
  return slash == 0 ? "/" : path.substr(0, slash);
}

Status check_files(const std::vector<WorkFile>& files, const std::string& work) {
  bool any = false;
  for (const WorkFile& f : files) {
    if (f.rel.find('\n') != std::string::npos) {
      return fail(k_bad, "cannot pack a file name with a line break in " + work);
    }
    // Directories alone do not count as something to pack.
    any = any || f.kind != FileKind::directory;
  }
  return any ? Status{} : fail(k_bad, "no files to pack in " + work);
}

bool crc_matches(int work_fd, const WorkFile& f, const PackedEntry& p) {
  if (p.crc_kind == CrcKind::crc32) {
    uint32_t crc;
    return file_crc32(work_fd, f.rel, &crc) && crc == p.crc;
  }
  if (p.crc_kind == CrcKind::crc16) {
    uint16_t crc;
    return file_crc16(work_fd, f.rel, &crc) && crc == p.crc;
  }
  // Without a known kind of CRC there is nothing to compare, so the name and size have to do.
  return true;
}

// Every file of the work directory, and nothing else, with its bytes.
// Directory entries are not files of the work directory: they are dropped.
bool holds_every_file(const std::vector<WorkFile>& files, const std::vector<PackedEntry>& packed, int work_fd) {
  std::map<std::string, const WorkFile*> want;
  std::set<std::string> dirs;
  for (const WorkFile& f : files) {
    if (f.kind == FileKind::directory) {
      dirs.insert(f.rel);
    } else {
      want[f.rel] = &f;
    }
  }
  size_t found = 0;
  bool ok = true;
  for (const PackedEntry& p : packed) {
    std::string name = normalized_name(p.name);
    // The second test catches a directory that the listing does not mark as one, by looking its
    // name up in the work directory.
    if (p.kind == FileKind::directory || dirs.count(name) != 0) {
      continue;
    }
    auto it = want.find(name);
    // An entry that the work directory lacks fails the check, as does a regular file of another
    // size or CRC. Other kinds are matched by name alone.
    if (it == want.end() || (it->second->kind == FileKind::file &&
                             (p.size != it->second->size || !crc_matches(work_fd, *it->second, p)))) {
      ok = false;
      break;
    }
    ++found;
  }
  return ok && found == want.size();
}

bool flush(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  bool ok = fd >= 0 && fsync(fd) == 0;
  if (fd >= 0) {
    close(fd);
  }
  return ok;
}

// `work_fd`: the work directory `work`, open.
Status pack_from(const std::string& target, const std::string& work, int work_fd, bool move, const Packer& packer) {
  struct stat st;
  std::string parent = parent_dir(target);
  if (stat(parent.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    return fail(k_bad, "no directory for the new archive " + target);
  }
  std::vector<WorkFile> files;
  Status s = list_work_files(work_fd, work, &files);
  s = s.ok() ? check_files(files, work) : s;
  // `accept` is optional; when set, it can turn the files down before anything is created.
  s = s.ok() && packer.accept ? packer.accept(files) : s;
  if (!s.ok()) {
    return s;
  }
  Staging staging;
  // Made in the target's own directory because rename works only within one file system.
  s = make_staging(parent, k_bad, &staging);
  if (!s.ok()) {
    return s;
  }
  std::string built = staging.path + "/new." + packer.extension;
  s = packer.pack(built, work, files);
  // A packer that reports success but leaves no file is a failure too, and gets the general
  // message because it gave none.
  if (!s.ok() || stat(built.c_str(), &st) != 0) {
    return fail(s.code == k_ok ? k_bad : s.code, s.message.empty() ? "could not pack " + work + " into " + target
                                                                   : s.message);
  }
  std::vector<PackedEntry> packed;
  if (!packer.contents(built, &packed)) {
    return fail(k_bad, "cannot list the new archive of " + work);
  }
  if (!holds_every_file(files, packed, work_fd)) {
    return fail(k_bad, "the new archive would not hold every file of " + work + ": kept " + target + " as it was");
  }
  // On disk before it takes the target's name: Tavrod deletes the old upload
  // once the new one is in place.
  if (!flush(built)) {
    return fail(k_bad, "could not write the new archive of " + work + " to disk");
  }
  // Replaces an old archive in one step, so a reader finds either the old file or the whole new
  // one.
  if (rename(built.c_str(), target.c_str()) != 0) {
    return fail(k_bad, "could not put the new archive in place as " + target);
  }
  // Flushes the directory, since the new name is stored there and not in the file synced above.
  if (staging.parent_fd >= 0) {
    fsync(staging.parent_fd);
  }
  // Runs only once the archive is in place, as the files may then have no other copy. Leftovers
  // are reported but do not fail the call, because the packing itself has succeeded.
  if (move && !empty_directory(work_fd)) {
    say("could not remove every packed file from " + work);
  }
  return {};
}

}  // namespace

Status pack_archive(const std::string& target, const std::string& work, bool move, const Packer& packer) {
  int work_fd = open(work.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (work_fd < 0) {
    return fail(k_bad, "no work directory " + work);
  }
  Status s = pack_from(target, work, work_fd, move, packer);
  close(work_fd);
  return s;
}

}  // namespace adapter
