/*
 * Takes an archive through a fixed series of gates: open, list, check the names and declared
 * sizes, extract into "out" inside the staging directory, check the real tree, then rename its top
 * entries into the work directory. Each step runs only if the one before it passed, so nothing
 * reaches the work directory until both the listing and the result were accepted. Failures are
 * sorted into k_bad, which blames the archive, and k_no_room, which blames the surroundings, and
 * several late checks exist only to keep the two apart.
 */
#include "adapters/src/unpack.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <set>

#include "adapters/src/entry_names.h"
#include "adapters/src/limits.h"
#include "adapters/src/signals.h"
#include "adapters/src/tree_check.h"
#include "adapters/src/walk.h"

namespace adapter {
namespace {

// `names`: the entries' normalized names, once the listing passes.
Status check_listing(const std::vector<ListedEntry>& entries, uint64_t limit, int work_fd,
                     const std::string& archive, std::set<std::string>* names) {
  uint64_t declared = 0;
  NameClaims claims;
  // The first entry that fails ends the check. `s` carries the result from test to test, so a
  // later test runs only while the earlier ones passed.
  for (const ListedEntry& e : entries) {
    Status s = check_entry_name(e.name, e.dir);
    if (s.ok()) {
      s = claims.claim(e.name, e.dir, e.size, !e.symlink.empty() || !e.hardlink.empty());
    }
    if (s.ok() && !e.symlink.empty()) {
      s = check_link_target(e.name, e.symlink);
    }
    // `names` holds only the entries before this one, so a hard link must name something already
    // listed: b linking to a passes when a came first and is refused when a comes later or never.
    if (s.ok() && !e.hardlink.empty() && names->count(normalized_name(e.hardlink)) == 0) {
      s = fail(k_bad, "a hard link leads out of the work directory");
    }
    if (!s.ok()) {
      return refused_archive(archive, s.message);
    }
    names->insert(normalized_name(e.name));
    declared += e.size;
  }
  if (declared > limit) {
    return refused_archive(archive, "it holds more than " + std::to_string(limit) + " bytes (TAVROD_UNPACK_LIMIT)");
  }
  // These are declared sizes, so this only spares a hopeless unpack; a disk that fills up during
  // the extraction is sorted out by write_failed.
  if (declared > free_bytes(work_fd)) {
    return fail(k_no_room, "no room in the work directory for the files of " + archive);
  }
  return {};
}

// Moves what came out into the work directory, top entries one by one.
bool move_into_place(int out_fd, int work_fd) {
  std::vector<std::string> top;
  if (!list_directory(out_fd, &top)) {
    return false;
  }
  for (const std::string& name : top) {
    // The rename takes a whole subtree at once, without copying. RENAME_NOREPLACE turns a name
    // that already exists in the work directory into an error instead of overwriting it.
    if (renameat2(out_fd, name.c_str(), work_fd, name.c_str(), RENAME_NOREPLACE) != 0) {
      return false;
    }
  }
  return true;
}

Status unpack_staged(Upload& upload, const Staging& staging, int work_fd, uint64_t limit, const Unpacker& unpacker) {
  std::vector<ListedEntry> entries;
  Status s = unpacker.list(&upload, staging, &entries);
  if (!s.ok()) {
    return s;
  }
  std::set<std::string> names;
  s = check_listing(entries, limit, work_fd, upload.path, &names);
  if (!s.ok()) {
    return s;
  }
  if (mkdirat(staging.fd, "out", 0700) != 0) {
    return fail(k_no_room, "cannot create a directory in " + staging.path);
  }
  Fd out;
  out.fd = openat(staging.fd, "out", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  UnpackTarget target{&staging, staging.path + "/out", out.fd, limit};
  s = unpacker.extract(upload, target);
  if (!s.ok()) {
    return s;
  }
  // Even an extraction that reported success may have been cut short by a signal; without this
  // test the missing entries would be blamed on the archive below.
  if (caught_signal() != 0) {
    return stopped_by_signal();
  }
  Unpacked found;
  s = check_unpacked(out.fd, limit, &found);
  if (!s.ok()) {
    return s;
  }
  // Compares like with like: leaves promised by the listing against leaves found on disk. Three
  // listed and two found is refused as "2 of 3", while more than listed passes.
  size_t listed = count_leaves(names);
  if (found.leaves < listed) {
    return fail(k_bad, "could not unpack every entry of " + upload.path + " (" + std::to_string(found.leaves) +
                           " of " + std::to_string(listed) + ")");
  }
  if (!move_into_place(out.fd, work_fd)) {
    return write_failed(target, "could not move the unpacked files into the work directory");
  }
  return {};
}

}  // namespace

Status refused_archive(const std::string& archive, const std::string& reason) {
  return fail(k_bad, "refused the archive " + archive + ": " + reason);
}

// Tries each cause outside the archive in turn and falls through to k_bad only when none fits. It
// has to run while the staging files still exist, since they are its evidence.
Status write_failed(const UnpackTarget& target, const std::string& message, int error) {
  if (target.staging->gone()) {
    return fail(k_no_room, "the work directory went away: " + message);
  }
  // With `error` left at 0 the errno tests cannot match, and the free space measured now decides
  // alone.
  if (error == ENOSPC || error == EDQUOT || free_bytes(target.staging->fd) < k_full_below) {
    return fail(k_no_room, "the work directory is full: " + message);
  }
  if (no_free_inode(target.staging->fd)) {
    return fail(k_no_room, "the work directory has no free inode: " + message);
  }
  uint64_t caller = caller_file_limit();
  if (caller != 0) {
    bool met = false;
    walk_tree(target.out_fd, WalkOptions{}, [&](const WalkEntry& e) {
      // A file within 512 bytes of the limit counts as having met it: with a limit of 1048576, a
      // size of 1048064 is enough. The walk stops at the first such file, so `met` keeps its
      // value.
      met = S_ISREG(e.st.st_mode) && static_cast<uint64_t>(e.st.st_size) + 512 >= caller;
      return !met;
    });
    if (met) {
      return fail(k_no_room, "a file is larger than this process may write (ulimit -f): " + message);
    }
  }
  return fail(k_bad, message);
}

Status unpack_archive(const std::string& archive, const std::string& work, const Unpacker& unpacker) {
  Upload upload;
  upload.path = archive;
  Fd archive_fd;
  archive_fd.fd = open(archive.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st;
  if (archive_fd.fd < 0 || fstat(archive_fd.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    return fail(k_bad, "no archive " + archive);
  }
  upload.fd = archive_fd.fd;
  Fd work_fd;
  work_fd.fd = open(work.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (work_fd.fd < 0) {
    return fail(k_no_room, "no work directory " + work);
  }
  uint64_t limit = 0;
  Status s = read_unpack_limit(&limit);
  if (!s.ok()) {
    return s;
  }
  // Outlives unpack_staged, so that gone() can still be asked after a failure.
  Staging staging;
  s = make_staging(work, k_no_room, &staging);
  if (s.ok()) {
    s = unpack_staged(upload, staging, work_fd.fd, limit, unpacker);
  }
  // Whatever step failed: with its directory removed from outside, the
  // archive is not to blame.
  if (!s.ok() && s.code == k_bad && staging.fd >= 0 && staging.gone()) {
    return fail(k_no_room, "the work directory went away: " + s.message);
  }
  return s;
}

}  // namespace adapter
