/*
 * Supplies the two steps of an unpack, both reading through libarchive from the same offset.
 * Listing finds that offset, refuses volumes and collects the entries; extraction opens the
 * archive afresh, checks and rewrites each header, and copies the data under a running byte total.
 * Listing has to come first, because it stores the offset in the upload that extraction reads. A
 * signal ends either pass with its own status.
 */
#include "adapters/src/library_unpack.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

#include "adapters/src/archive_reader.h"
#include "adapters/src/entry_names.h"
#include "adapters/src/self_extracting.h"
#include "adapters/src/signals.h"
#include "adapters/src/tree_check.h"
#include "adapters/src/volumes.h"

namespace adapter {
namespace {

// Owner and exact permission flags are left out, so files belong to the running user and the umask
// applies.
constexpr int k_disk_flags = ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                             ARCHIVE_EXTRACT_SECURE_NOABSOLUTEPATHS | ARCHIVE_EXTRACT_SECURE_SYMLINKS;

uint64_t archive_start(int fd, SfxRule rule, const std::string& signature) {
  uint64_t end = program_end(fd);
  if (rule == SfxRule::format_finds_it || end == 0) {
    return 0;
  }
  // The signature right behind the program image wins. Failing that, a search from the front of
  // the file decides, and without a hit the archive is read from offset 0.
  if (holds_at(fd, end, signature)) {
    return end;
  }
  int64_t found = find_from(fd, 0, 1 << 20, signature);
  return found > 0 ? static_cast<uint64_t>(found) : 0;
}

bool is_dir(archive_entry* e) { return archive_entry_filetype(e) == AE_IFDIR; }

Status list_entries(const Upload& upload, ArchiveFormat format, std::vector<ListedEntry>* entries) {
  ArchiveReader r;
  std::string error;
  if (!open_archive(upload.fd, upload.start, format, &r, &error)) {
    return fail(k_bad, "cannot read the archive " + upload.path + ": " + error);
  }
  archive_entry* e;
  int got;
  // A warning still yields a usable entry, so the loop goes on. It stops at any other result, and
  // only the end of the archive counts as success afterwards.
  while ((got = archive_read_next_header(r.a, &e)) == ARCHIVE_OK || got == ARCHIVE_WARN) {
    ListedEntry listed;
    listed.name = entry_name(r, e);
    listed.dir = is_dir(e);
    listed.symlink = archive_entry_filetype(e) == AE_IFLNK ? entry_symlink(r, e) : std::string();
    listed.hardlink = entry_hardlink(r, e);
    // An unknown or negative size is listed as 0, so a listed 0 does not prove that the entry is
    // empty.
    listed.size = archive_entry_size_is_set(e) && archive_entry_size(e) > 0
                      ? static_cast<uint64_t>(archive_entry_size(e)) : 0;
    entries->push_back(listed);
    if (caught_signal() != 0) {
      return stopped_by_signal();
    }
  }
  if (got != ARCHIVE_EOF) {
    return fail(k_bad, "cannot read the archive " + upload.path + ": " + archive_message(r.a));
  }
  return {};
}

// The entry `name` (`normalized`: through normalized_name) as it is to be
// written: its name with "/" between directories, a link to its checked
// target, anything else (a device, FIFO or socket) as an empty file, and no
// set-user-ID bits.
Status prepare(const ArchiveReader& r, archive_entry* e, const std::string& name, const std::string& normalized) {
  Status s = check_entry_name(name, is_dir(e));
  if (!s.ok()) {
    return s;
  }
  archive_entry_copy_pathname(e, normalized.c_str());
  std::string hard = entry_hardlink(r, e);
  if (!hard.empty()) {
    // A hard link names another entry by its path from the top, so it gets the check for entry
    // names. A symbolic link's target counts from the link's own directory and is checked that way
    // below.
    s = check_entry_name(hard, false);
    archive_entry_copy_hardlink(e, normalized_name(hard).c_str());
  }
  unsigned type = archive_entry_filetype(e);
  if (type == AE_IFLNK) {
    std::string target = entry_symlink(r, e);
    s = check_link_target(name, target);
    archive_entry_copy_symlink(e, target.c_str());
  } else if (type != AE_IFREG && type != AE_IFDIR && hard.empty()) {
    // The size is set to 0 along with the type, so extract_entries copies no data for it.
    archive_entry_set_filetype(e, AE_IFREG);
    archive_entry_set_size(e, 0);
  }
  // Mode 04755 becomes 0755; the set-group-ID and sticky bits go the same way.
  archive_entry_set_perm(e, archive_entry_perm(e) & 0777);
  return s;
}

// Owns the disk writer, so every early return in extract_entries frees it.
struct Disk {
  archive* a = archive_write_disk_new();
  ~Disk() { archive_write_free(a); }
};

// The disk writer keeps the errno: a file that the disk has no inode or
// quota for is no fault of the archive.
Status disk_failed(const Disk& disk, const Upload& upload, const UnpackTarget& target) {
  return write_failed(target, "could not unpack " + upload.path + ": " + archive_message(disk.a), archive_errno(disk.a));
}

// Copies the entry's data, counting what the file grows to. An entry that
// holds more than it declares is a lie, whatever the limit.
Status copy_data(ArchiveReader& r, archive_entry* entry, Disk& disk, const Upload& upload,
                 const UnpackTarget& target, uint64_t* written) {
  const void* block;
  size_t size;
  la_int64_t offset;
  // The furthest offset reached so far in this entry, not the sum of the block sizes.
  uint64_t end = 0;
  bool declared = archive_entry_size_is_set(entry);
  uint64_t promised = declared ? static_cast<uint64_t>(std::max<la_int64_t>(0, archive_entry_size(entry))) : 0;
  int got;
  while ((got = archive_read_data_block(r.a, &block, &size, &offset)) == ARCHIVE_OK) {
    // Compared before the block is written, so no byte past the declared size reaches the disk.
    uint64_t block_end = static_cast<uint64_t>(offset) + size;
    if (declared && block_end > promised) {
      return refused_archive(upload.path, "the entry \"" + std::string(archive_entry_pathname(entry)) +
                                              "\" holds more than the " + std::to_string(promised) + " bytes it declares");
    }
    // Gaps count as well: 100 bytes at offset 0 and then 50 at offset 300 bring `end` to 350 and
    // add 100 and 250 to the total. A block that lies wholly below `end` adds nothing.
    if (block_end > end) {
      *written += block_end - end;
      end = block_end;
    }
    // The total runs over all entries of the archive, so many small files meet the same limit as
    // one large file. For an entry without a declared size this is the only bound on its length.
    if (*written > target.limit) {
      return over_the_limit(target.limit);
    }
    // Stricter than the header calls, which let a warning pass: here even a warning ends the
    // unpack.
    if (archive_write_data_block(disk.a, block, size, offset) < ARCHIVE_OK) {
      return disk_failed(disk, upload, target);
    }
    if (caught_signal() != 0) {
      return stopped_by_signal();
    }
  }
  if (got != ARCHIVE_EOF) {
    return fail(k_bad, "could not unpack " + upload.path + ": " + archive_message(r.a));
  }
  // Short of its size, the file would be padded with zeros and pass (a
  // stored RAR entry's CRC covers only the bytes there).
  if (declared && end < promised) {
    return refused_archive(upload.path, "the entry \"" + std::string(archive_entry_pathname(entry)) + "\" holds " +
                                            std::to_string(end) + " of the " + std::to_string(promised) +
                                            " bytes its header gives");
  }
  return {};
}

Status extract_entries(const Upload& upload, ArchiveFormat format, const UnpackTarget& target) {
  ArchiveReader r;
  std::string error;
  if (!open_archive(upload.fd, upload.start, format, &r, &error)) {
    return fail(k_bad, "cannot read the archive " + upload.path + ": " + error);
  }
  Disk disk;
  archive_write_disk_set_options(disk.a, k_disk_flags);
  // Shared by every copy_data call below; resetting it for each entry would turn the limit into
  // one per file.
  uint64_t written = 0;
  archive_entry* e;
  int got;
  while ((got = archive_read_next_header(r.a, &e)) == ARCHIVE_OK || got == ARCHIVE_WARN) {
    std::string name = entry_name(r, e);
    std::string normalized = normalized_name(name);
    if (normalized.empty() && is_dir(e)) {
      continue;  // "./": the top itself
    }
    // Has to run before the header is written, since the disk writer creates the path that the
    // entry holds at that moment.
    Status s = prepare(r, e, name, normalized);
    if (!s.ok()) {
      return refused_archive(upload.path, s.message);
    }
    if (archive_write_header(disk.a, e) < ARCHIVE_WARN) {
      return disk_failed(disk, upload, target);
    }
    // An entry without a declared size may still hold data, so it is copied too.
    if (archive_entry_size(e) > 0 || !archive_entry_size_is_set(e)) {
      s = copy_data(r, e, disk, upload, target, &written);
      if (!s.ok()) {
        return s;
      }
    }
    if (archive_write_finish_entry(disk.a) < ARCHIVE_WARN) {
      return disk_failed(disk, upload, target);
    }
  }
  if (got != ARCHIVE_EOF) {
    return fail(k_bad, "could not unpack " + upload.path + ": " + archive_message(r.a));
  }
  // Closing does work that was put off, such as setting directory times, so its result is checked
  // here; the free in Disk's destructor would drop the error.
  if (archive_write_close(disk.a) < ARCHIVE_WARN) {
    return disk_failed(disk, upload, target);
  }
  return {};
}

// The disk writer takes names relative to the current directory: the
// staging directory's "out" for the time of the unpack.
Status extract_in_out(const Upload& upload, ArchiveFormat format, const UnpackTarget& target) {
  // Kept open as the way back. The current directory belongs to the whole process, so no other
  // thread may use relative paths until the second fchdir.
  int here = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (here < 0 || fchdir(target.out_fd) != 0) {
    if (here >= 0) {
      close(here);
    }
    return write_failed(target, "cannot enter " + target.out);
  }
  Status s = extract_entries(upload, format, target);
  // An earlier failure is kept, as it tells more than the failed return.
  if (fchdir(here) != 0 && s.ok()) {
    s = fail(k_bad, "cannot return to the current directory");
  }
  close(here);
  return s;
}

}  // namespace

Unpacker library_unpacker(ArchiveFormat format, SfxRule rule, const std::string& signature) {
  Unpacker u;
  // The captures are copies, so the functions stay usable after library_unpacker has returned.
  u.list = [format, rule, signature](Upload* upload, const Staging&, std::vector<ListedEntry>* entries) {
    upload->start = archive_start(upload->fd, rule, signature);
    // Needs the offset set just above, because a self-extracting archive has its own header behind
    // the program.
    if (rar_or_zip_is_volume(upload->fd, upload->start)) {
      return refused_volume(upload->path);
    }
    return list_entries(*upload, format, entries);
  };
  u.extract = [format](const Upload& upload, const UnpackTarget& target) {
    return extract_in_out(upload, format, target);
  };
  return u;
}

}  // namespace adapter
