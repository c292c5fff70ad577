/*
 * Answers questions about a DOS path by mapping it to a host path and asking the kernel. A path
 * that maps to nothing ends the look early. Failures come back as values: false, an errno or an
 * empty string.
 */
#include "tavrod/dos/place_probe.h"

#include <fcntl.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "tavrod/dos/host_path.h"

namespace dos {
namespace {

std::string user_name(uid_t uid) {
  struct passwd pw;
  struct passwd* found = nullptr;
  std::vector<char> buf(16384);
  // A zero return with a null result means there is no such user, so both are tested. The name
  // points into buf and is copied by the return.
  if (getpwuid_r(uid, &pw, buf.data(), buf.size(), &found) == 0 && found != nullptr) {
    return found->pw_name;
  }
  return std::to_string(uid);
}

}  // namespace

bool room_left(const std::string& path, unsigned long long* bytes, unsigned long long* files) {
  std::string host;
  struct statvfs st;
  if (!to_host(path, &host) || host.empty() || statvfs(host.c_str(), &st) != 0) {
    return false;
  }
  *bytes = static_cast<unsigned long long>(st.f_bavail) * st.f_frsize;
  // A file system that counts no files (f_files 0) has no such limit.
  *files = st.f_files == 0 ? ~0ULL : static_cast<unsigned long long>(st.f_favail);
  return true;
}

PlaceInfo probe_place(const std::string& path) {
  PlaceInfo info;
  // Comes first because it also fills info.host, which the steps below need.
  info.is_link = link_type(path, &info.host) == FileType::Symlink;
  if (info.host.empty()) {
    info.error = ENOENT;
    return info;
  }
  struct stat st;
  // stat follows links, so a dangling link leaves is_link true, type Missing and error ENOENT.
  if (stat(info.host.c_str(), &st) != 0) {
    info.error = errno;
    return info;
  }
  info.type = type_of(st.st_mode);
  info.owner = user_name(st.st_uid);
  // As this user would be allowed, root included.
  info.readable = faccessat(AT_FDCWD, info.host.c_str(), R_OK, AT_EACCESS) == 0;
  info.writable = faccessat(AT_FDCWD, info.host.c_str(), W_OK, AT_EACCESS) == 0;
  return info;
}

std::string make_scratch_dir() {
  const char* base = std::getenv("TMPDIR");
  std::string tmpl = std::string(base != nullptr && base[0] != '\0' ? base : "/tmp") +
                     "/tavrod-check-XXXXXX";
  // mkdtemp overwrites the X's in place, so it needs a writable, terminated buffer.
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data()) == nullptr) {
    return "";
  }
  return buf.data();
}

}  // namespace dos
