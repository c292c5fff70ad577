/*
 * Chooses between libarchive and unzip for a ZIP and carries out the unzip route. Listing reads
 * the central directory and settles the route; extraction relies on that choice, so it must come
 * after the listing of the same upload. On the unzip route the members are rewritten into in.zip
 * in the staging directory, unzip decodes them into "decoded" beside it, and place() moves each
 * file to its own name below the target. The two steps share one Route, and a member's index in it
 * links its copy to its real name.
 */
#include "adapters/src/zip_unpack.h"

#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "adapters/src/entry_names.h"
#include "adapters/src/library_unpack.h"
#include "adapters/src/tool.h"
#include "adapters/src/tool_unpack.h"
#include "adapters/src/volumes.h"
#include "adapters/src/zip_directory.h"
#include "adapters/src/zip_end.h"

namespace adapter {
namespace {

// What the listing finds out and the extraction uses; tool is filled in only on the unzip route.
struct Route {
  bool unzip = false;
  std::string tool;
  // In directory order, which must not change between write_copy and place: the index i is what
  // copy_name(i) stands for.
  std::vector<ZipMember> members;
};

// Shrink, implode, deflate64. Debian's unzip is built without reduce (2 to 5).
bool only_unzip_reads(unsigned method) { return method == 1 || method == 6 || method == 9; }
// One old member sends the whole archive to unzip, so the stored (0) and deflated (8) ones beside
// it must be readable too.
bool unzip_reads(unsigned method) { return method == 0 || method == 8 || method == 12 || only_unzip_reads(method); }

// Either separator at the end marks a directory; the empty name is ruled out first because back()
// needs a character.
bool is_dir(const ZipMember& m) { return !m.name.empty() && (m.name.back() == '/' || m.name.back() == '\\'); }

std::string copy_name(size_t i) { return "F" + std::to_string(i); }

void add16(std::string& out, unsigned v) {
  out += static_cast<char>(v & 0xff);
  out += static_cast<char>((v >> 8) & 0xff);
}

void add32(std::string& out, uint32_t v) {
  add16(out, v & 0xffff);
  add16(out, v >> 16);
}

// What a local header and its central one share, for the copy of member `i`:
// version 2.0 needed, the flags that tell the method's options (implode's
// dictionary and trees), no data descriptor, sizes from the directory.
void add_fields(std::string& out, const ZipMember& m, size_t i) {
  // These fields take 26 bytes: with the signature they make the 30 of a local header, and the
  // central header adds 16 more to reach its 46.
  add16(out, 20);
  // Keeps bits 1 and 2 only, so 0x000e becomes 0x0006: bit 3 would announce a data descriptor,
  // which the copy does not write.
  add16(out, m.flags & 0x0006);
  add16(out, m.method);
  add16(out, m.time);
  add16(out, m.date);
  add32(out, m.crc);
  add32(out, m.packed);
  add32(out, m.size);
  add16(out, static_cast<unsigned>(copy_name(i).size()));
  add16(out, 0);
}

// A write may take only part of the bytes, so it goes on from where the last one stopped.
bool write_all(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) {
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// The copy of the archive that unzip reads: every member that is no
// directory, its packed data as it is, under the name copy_name(i).
Status write_copy(const Upload& upload, const Route& route, const UnpackTarget& target, int out) {
  std::string central;
  uint64_t offset = 0;
  size_t count = 0;
  for (size_t i = 0; i < route.members.size(); ++i) {
    const ZipMember& m = route.members[i];
    if (is_dir(m)) {
      continue;
    }
    unsigned char local[30];
    // The directory's offset is not believed until a local header's signature is found there.
    if (pread(upload.fd, local, sizeof local, static_cast<off_t>(m.local)) != static_cast<ssize_t>(sizeof local) ||
        u32_at(local) != 0x04034b50) {
      return refused_archive(upload.path, "the entry \"" + m.name + "\" has no local header where the directory says");
    }
    std::string header;
    add32(header, 0x04034b50);
    add_fields(header, m, i);
    header += copy_name(i);
    // The name and extra lengths come from the local header, as they can differ from the
    // directory's. A header at 512 with a name of 12 and an extra field of 28 bytes has its data
    // at 512 + 30 + 12 + 28 = 582.
    off_t from = static_cast<off_t>(m.local + sizeof local + u16_at(local + 26) + u16_at(local + 28));
    size_t left = m.packed;
    if (!write_all(out, header)) {
      return write_failed(target, "cannot copy " + upload.path, errno);
    }
    while (left > 0) {
      // Advances `from`, not the upload's own file position, and may copy less than asked; 0 means
      // the upload ended before the packed size was reached.
      ssize_t n = sendfile(out, upload.fd, &from, left);
      if (n < 0) {
        return write_failed(target, "cannot copy " + upload.path, errno);
      }
      if (n == 0) {
        return refused_archive(upload.path, "the data of the entry \"" + m.name + "\" is cut off");
      }
      left -= static_cast<size_t>(n);
    }
    add32(central, 0x02014b50);
    add16(central, 20);  // made on MS-DOS: no modes, links or devices
    add_fields(central, m, i);
    add16(central, 0);
    add16(central, 0);
    add16(central, 0);
    add32(central, 0x20);
    add32(central, static_cast<uint32_t>(offset));
    central += copy_name(i);
    // Where the next local header begins in the copy and, after the last member, the central
    // directory.
    offset += header.size() + m.packed;
    ++count;
    // Checked after each member, so the offsets cast to 32 bits above and in the end record fit.
    if (offset > 0xffffffffu) {
      return refused_archive(upload.path, "its members are too large for unzip without ZIP64");
    }
  }
  std::string end;
  add32(end, 0x06054b50);
  add32(end, 0);
  // Fits 16 bits, since read_zip_directory turns down an entry count of 0xffff.
  add16(end, static_cast<unsigned>(count));
  add16(end, static_cast<unsigned>(count));
  add32(end, static_cast<uint32_t>(central.size()));
  add32(end, static_cast<uint32_t>(offset));
  add16(end, 0);
  if (!write_all(out, central + end)) {
    return write_failed(target, "cannot copy " + upload.path, errno);
  }
  return {};
}

// The directory `path` below `top` (made where missing), open; -1 when a
// part of it is no directory.
int open_dirs(int top, const std::string& path) {
  // A duplicate, because the loop closes each directory it leaves and the caller's `top` must stay
  // open. An empty path returns it as it is.
  int at = dup(top);
  size_t begin = 0;
  while (at >= 0 && begin < path.size()) {
    size_t slash = path.find('/', begin);
    std::string part = path.substr(begin, slash == std::string::npos ? std::string::npos : slash - begin);
    if (part.empty() || part == "." || part == ".." || part.find('\0') != std::string::npos) {
      // The names were checked; a part like these would lead elsewhere.
      close(at);
      errno = EINVAL;
      return -1;
    }
    // The result is not looked at: the directory may exist already, and the openat below fails if
    // it is missing, a link or no directory.
    mkdirat(at, part.c_str(), 0755);
    int next = openat(at, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    close(at);
    at = next;
    begin = slash == std::string::npos ? path.size() : slash + 1;
  }
  return at;
}

// Each decoded copy to its name, its size checked against the directory's.
Status place(const Upload& upload, const Route& route, int decoded, const UnpackTarget& target) {
  for (size_t i = 0; i < route.members.size(); ++i) {
    const ZipMember& m = route.members[i];
    std::string path = normalized_name(m.name);
    size_t slash = path.rfind('/');
    Fd dir;
    // A directory member gets its whole path made, a file only its parents: "SUB/INNER.TXT" opens
    // SUB, and "README.TXT" the target itself.
    dir.fd = open_dirs(target.out_fd, is_dir(m) ? path : slash == std::string::npos ? "" : path.substr(0, slash));
    if (dir.fd < 0) {
      return write_failed(target, "cannot make the directories of \"" + m.name + "\"", errno);
    }
    if (is_dir(m)) {
      continue;
    }
    struct stat st;
    // unzip's exit code alone does not show that this member came out, nor that it is a plain
    // file.
    if (fstatat(decoded, copy_name(i).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) {
      return fail(k_bad, "could not unpack every entry of " + upload.path + " (\"" + m.name + "\")");
    }
    if (static_cast<uint64_t>(st.st_size) != m.size) {
      return refused_archive(upload.path, "the entry \"" + m.name + "\" holds " + std::to_string(st.st_size) +
                                              " bytes, not the " + std::to_string(m.size) + " its header gives");
    }
    std::string leaf = slash == std::string::npos ? path : path.substr(slash + 1);
    if (leaf.empty() || leaf == "." || leaf == ".." || leaf.find('\0') != std::string::npos) {
      return refused_archive(upload.path, "the entry \"" + m.name + "\" has no name to unpack to");
    }
    // Two members of the same name do not overwrite each other: the second rename fails with
    // EEXIST. A rename also needs the staging directory and the target on one file system.
    if (renameat2(decoded, copy_name(i).c_str(), dir.fd, leaf.c_str(), RENAME_NOREPLACE) != 0) {
      return write_failed(target, "could not unpack \"" + m.name + "\"", errno);
    }
  }
  return {};
}

Status unzip_extract(const Upload& upload, const UnpackTarget& target, const Route& route) {
  const Staging& staging = *target.staging;
  Fd copy;
  // With O_EXCL a staging directory serves for one extraction; an in.zip already there is an
  // error.
  copy.fd = openat(staging.fd, "in.zip", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (copy.fd < 0) {
    return write_failed(target, "cannot create a file in " + staging.path, errno);
  }
  Status s = write_copy(upload, route, target, copy.fd);
  if (!s.ok()) {
    return s;
  }
  Fd decoded;
  if (mkdirat(staging.fd, "decoded", 0700) == 0) {
    decoded.fd = openat(staging.fd, "decoded", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  }
  if (decoded.fd < 0) {
    return write_failed(target, "cannot create a directory in " + staging.path, errno);
  }
  // unzip is pointed at "decoded" and not at the real target, under the same limit; only place()
  // touches the target.
  UnpackTarget into{&staging, staging.path + "/decoded", decoded.fd, target.limit};
  s = extract_with({route.tool, "-qq", "in.zip", "-d", "decoded"}, staging.path, upload, into);
  return s.ok() ? place(upload, route, decoded.fd, target) : s;
}

// The listing of a ZIP that unzip is to read, from its central directory.
Status unzip_listing(const Upload& upload, Route* route, std::vector<ListedEntry>* entries) {
  for (const ZipMember& m : route->members) {
    // Must be refused here, because add_fields drops bit 0 and the copy would pass encrypted data
    // off as plain.
    if ((m.flags & 1) != 0) {
      return refused_archive(upload.path, "the entry \"" + m.name + "\" is encrypted");
    }
    // A shrunk member beside one of method 14 therefore gets the whole archive refused.
    if (!unzip_reads(m.method)) {
      return refused_archive(upload.path, "the entry \"" + m.name + "\" is packed with method " +
                                              std::to_string(m.method) + ", which neither libarchive nor unzip reads");
    }
    ListedEntry e;
    e.name = m.name;
    e.dir = is_dir(m);
    e.size = m.size;
    entries->push_back(e);
  }
  // Looked for last, so that a bad archive is reported as one even where unzip is not installed.
  return find_tool("unzip", &route->tool);
}

}  // namespace

Unpacker zip_unpacker() {
  Unpacker library = library_unpacker(ArchiveFormat::zip, SfxRule::format_finds_it, "");
  // Shared by the two lambdas, which outlive this function: list fills it in and extract reads it.
  auto route = std::make_shared<Route>();
  Unpacker u;
  u.list = [library, route](Upload* upload, const Staging& staging, std::vector<ListedEntry>* entries) {
    // Both are reset, so that a second listing does not keep the members or the route of the
    // first.
    route->members.clear();
    route->unzip = false;
    if (read_zip_directory(upload->fd, 0, &route->members)) {
      for (const ZipMember& m : route->members) {
        // One such member is enough. When the directory cannot be read the flag stays false, and
        // members read up to then go unused.
        route->unzip = route->unzip || only_unzip_reads(m.method);
      }
    }
    if (!route->unzip) {
      return library.list(upload, staging, entries);
    }
    if (rar_or_zip_is_volume(upload->fd, 0)) {
      return refused_volume(upload->path);
    }
    route->unzip = true;
    return unzip_listing(*upload, route.get(), entries);
  };
  u.extract = [library, route](const Upload& upload, const UnpackTarget& target) {
    return route->unzip ? unzip_extract(upload, target, *route) : library.extract(upload, target);
  };
  return u;
}

}  // namespace adapter
