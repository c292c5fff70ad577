#include "tavrod/dos/file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "tavrod/dos/file_ops.h"
#include "tavrod/dos/host_path.h"
#include "tavrod/dos/path_text.h"

namespace dos {
namespace {

const size_t k_buffer_size = 64 * 1024;

struct ModeFlags {
  int flags = 0;
  bool truncate = false;
  bool text = true;
  bool append = false;
  bool follow = false;
  bool ok = false;
};

ModeFlags parse_mode(const char* mode) {
  ModeFlags m;
  bool plus = std::strchr(mode, '+') != nullptr;
  m.text = std::strchr(mode, 'b') == nullptr;
  // A link is followed only to read a file the sysop named ("L"); nothing
  // is ever written through one.
  m.follow = mode[0] == 'r' && !plus && std::strchr(mode, 'L') != nullptr;
  switch (mode[0]) {
    case 'r':
      m.flags = plus ? O_RDWR : O_RDONLY;
      break;
    case 'w':
      m.flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT;
      m.truncate = true;
      break;
    case 'a':
      m.flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
      m.append = true;
      break;
    default:
      return m;
  }
  if (std::strchr(mode, 'x') != nullptr) {
    if ((m.flags & O_CREAT) == 0) {
      return m;
    }
    m.flags |= O_EXCL;
  }
  if (!m.follow) {
    m.flags |= O_NOFOLLOW;
  }
  m.ok = true;
  return m;
}

/// True when `host` names the file whose stat is `held`.
bool same_inode(const struct stat& held, const std::string& host) {
  struct stat named;
  return stat(host.c_str(), &named) == 0 && named.st_dev == held.st_dev &&
         named.st_ino == held.st_ino;
}

}  // namespace

File::File(int fd, std::string host, bool text, bool append)
    : fd_(fd), host_(std::move(host)), text_(text), append_(append) {}

File::~File() {
  if (fd_ >= 0) {
    flush_writes();
    ::close(fd_);
  }
}

bool File::fill() {
  if (!flush_writes()) {
    return false;
  }
  buf_start_ = offset_;
  pos_ = 0;
  len_ = 0;
  for (;;) {
    if (!buf_) {
      // Not zeroed: the reads fill it.
      buf_.reset(new char[k_buffer_size]);
    }
    ssize_t n = pread(fd_, buf_.get(), k_buffer_size, buf_start_);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0) {
      failed_ = true;
      return false;
    }
    len_ = static_cast<size_t>(n);
    return n > 0;
  }
}

void File::drop_read_buffer() {
  pos_ = 0;
  len_ = 0;
  buf_start_ = offset_;
}

int File::next_raw() {
  if (pos_ >= len_ && !fill()) {
    return -1;
  }
  ++offset_;
  return static_cast<unsigned char>(buf_[pos_++]);
}

int File::peek_raw() {
  if (pos_ >= len_ && !fill()) {
    return -1;
  }
  return static_cast<unsigned char>(buf_[pos_]);
}

int File::get_byte() {
  if (eof_) {
    return -1;
  }
  int c = next_raw();
  if (c < 0) {
    eof_ = true;
    return -1;
  }
  if (!text_) {
    return c;
  }
  if (c == '\r' && peek_raw() == '\n') {
    c = next_raw();
  }
  if (c == 0x1A) {
    bool ends = ctrl_z_ == CtrlZ::EndsText;
    if (!ends) {
      struct stat st;
      ends = fstat(fd_, &st) == 0 && offset_ >= st.st_size;
    }
    if (ends) {
      eof_ = true;
      return -1;
    }
  }
  return c;
}

bool File::read_line(std::string* line, size_t max) {
  line->clear();
  while (line->size() < max && !eof_) {
    if (pos_ >= len_ && !fill()) {
      eof_ = true;
      break;
    }
    // Take the plain run of the buffer at once; the bytes with a text-mode
    // meaning go through get_byte.
    const char* start = buf_.get() + pos_;
    size_t avail = std::min(max - line->size(), len_ - pos_);
    size_t n = 0;
    if (text_) {
      while (n < avail && start[n] != '\n' && start[n] != '\r' && start[n] != 0x1A) {
        ++n;
      }
    } else {
      const void* nl = std::memchr(start, '\n', avail);
      n = nl ? static_cast<size_t>(static_cast<const char*>(nl) - start) : avail;
    }
    line->append(start, n);
    pos_ += n;
    offset_ += static_cast<off_t>(n);
    if (n == avail) {
      continue;
    }
    int c = get_byte();
    if (c < 0) {
      break;
    }
    line->push_back(static_cast<char>(c));
    if (c == '\n') {
      break;
    }
  }
  return !line->empty();
}

size_t File::read(void* data, size_t n) {
  char* out = static_cast<char*>(data);
  size_t done = 0;
  if (!text_) {
    while (done < n && !eof_) {
      if (pos_ >= len_ && !fill()) {
        eof_ = true;
        break;
      }
      size_t take = std::min(n - done, len_ - pos_);
      std::memcpy(out + done, buf_.get() + pos_, take);
      pos_ += take;
      offset_ += static_cast<off_t>(take);
      done += take;
    }
    return done;
  }
  while (done < n) {
    int c = get_byte();
    if (c < 0) {
      break;
    }
    out[done++] = static_cast<char>(c);
  }
  return done;
}

bool File::flush_writes() {
  size_t done = 0;
  while (done < out_.size()) {
    ssize_t n;
    off_t at = offset_ - static_cast<off_t>(out_.size() - done);
    if (append_) {
      n = ::write(fd_, out_.data() + done, out_.size() - done);
    } else {
      n = pwrite(fd_, out_.data() + done, out_.size() - done, at);
    }
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      failed_ = true;
      out_.clear();
      return false;
    }
    done += static_cast<size_t>(n);
  }
  out_.clear();
  return true;
}

bool File::write(const void* data, size_t n) {
  if (len_ > 0) {
    drop_read_buffer();
  }
  const char* in = static_cast<const char*>(data);
  const char* end = in + n;
  while (in < end) {
    const char* nl = text_ ? static_cast<const char*>(std::memchr(in, '\n', static_cast<size_t>(end - in)))
                           : nullptr;
    const char* stop = nl ? nl : end;
    out_.insert(out_.end(), in, stop);
    if (nl != nullptr) {
      // A line feed goes out as CR LF.
      out_.push_back('\r');
      out_.push_back('\n');
      ++offset_;
      stop = nl + 1;
    }
    in = stop;
  }
  offset_ += static_cast<off_t>(n);
  if (out_.size() >= k_buffer_size) {
    return flush_writes();
  }
  return !failed_;
}

bool File::write_text(const std::string& text) { return write(text.data(), text.size()); }

bool File::printf(const char* format, ...) {
  char small[512];
  va_list ap;
  va_start(ap, format);
  int n = vsnprintf(small, sizeof small, format, ap);
  va_end(ap);
  if (n < 0) {
    failed_ = true;
    return false;
  }
  if (static_cast<size_t>(n) < sizeof small) {
    return write(small, static_cast<size_t>(n));
  }
  std::vector<char> big(static_cast<size_t>(n) + 1);
  va_start(ap, format);
  vsnprintf(big.data(), big.size(), format, ap);
  va_end(ap);
  return write(big.data(), static_cast<size_t>(n));
}

bool File::flush() { return flush_writes(); }

bool File::sync() { return flush_writes() && fsync(fd_) == 0; }

bool File::close() {
  if (fd_ < 0) {
    return !failed_;
  }
  bool ok = flush_writes();
  if (::close(fd_) != 0) {
    ok = false;
  }
  fd_ = -1;
  return ok && !failed_;
}

off_t File::tell() const { return offset_; }

bool File::seek(off_t offset) {
  if (!flush_writes() || offset < 0) {
    return false;
  }
  eof_ = false;
  // The step back to a line just read stays inside the buffer.
  if (len_ > 0 && offset >= buf_start_ && offset <= buf_start_ + static_cast<off_t>(len_)) {
    pos_ = static_cast<size_t>(offset - buf_start_);
    offset_ = offset;
    return true;
  }
  offset_ = offset;
  drop_read_buffer();
  return true;
}

bool File::seek_end() {
  off_t end = size();
  return end >= 0 && seek(end);
}

bool File::truncate_here() {
  if (!flush_writes()) {
    return false;
  }
  drop_read_buffer();
  return ftruncate(fd_, offset_) == 0;
}

off_t File::size() {
  flush_writes();
  struct stat st;
  if (fstat(fd_, &st) != 0) {
    return -1;
  }
  return st.st_size;
}

std::unique_ptr<File> open_file(const std::string& path, const char* mode, int share, int* err) {
  int dummy;
  if (err == nullptr) {
    err = &dummy;
  }
  ModeFlags m = parse_mode(mode);
  if (!m.ok) {
    *err = EINVAL;
    return nullptr;
  }
  std::string host;
  struct stat pre;
  bool pre_known = false;
  if (!to_host(path, &host, &pre, &pre_known) || host.empty()) {
    *err = ENOENT;
    return nullptr;
  }
  // A file that was there as named is in the index already.
  const bool existed = pre_known;
  int lock = share == k_share_deny_all ? LOCK_EX : share == k_share_deny_write ? LOCK_SH : 0;
  // A rename that replaces the file between open and lock sends us round again.
  for (int attempt = 0; attempt < 16; ++attempt) {
    // Never open a device or FIFO: opening one can block or act on it. The
    // mapping has looked at the name already; a link is followed only where
    // the mode allows it, and is otherwise refused as the open would be.
    if (m.follow && (!pre_known || S_ISLNK(pre.st_mode))) {
      pre_known = stat(host.c_str(), &pre) == 0;
    } else if (!pre_known) {
      pre_known = lstat(host.c_str(), &pre) == 0;
    }
    if (pre_known && (m.flags & O_EXCL) != 0) {
      *err = EEXIST;
      return nullptr;
    }
    if (pre_known && S_ISLNK(pre.st_mode)) {
      *err = ELOOP;
      return nullptr;
    }
    if (pre_known && !S_ISREG(pre.st_mode)) {
      *err = S_ISDIR(pre.st_mode) ? EISDIR : EINVAL;
      return nullptr;
    }
    pre_known = false;
    int fd = ::open(host.c_str(), m.flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
    if (fd < 0) {
      *err = errno;
      return nullptr;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      *err = EINVAL;
      return nullptr;
    }
    fcntl(fd, F_SETFL, m.flags & O_APPEND);
    if (lock != 0 && flock(fd, lock | LOCK_NB) != 0) {
      *err = errno == EAGAIN ? EWOULDBLOCK : errno;
      ::close(fd);
      return nullptr;
    }
    // The name must still name the file the lock is on.
    if (lock != 0 && !same_inode(st, host)) {
      ::close(fd);
      continue;
    }
    // A file that is empty already is not truncated: on ext4 a truncate to
    // zero makes the close wait for the new data to reach the disk.
    if (m.truncate && fstat(fd, &st) == 0 && st.st_size > 0 && ftruncate(fd, 0) != 0) {
      *err = errno;
      ::close(fd);
      return nullptr;
    }
    if ((m.flags & O_CREAT) && !existed) {
      index_note_created(host);
    }
    auto file = std::make_unique<File>(fd, host, m.text, m.append);
    *err = 0;
    return file;
  }
  *err = EWOULDBLOCK;
  return nullptr;
}

namespace {

void take_mode_and_owner(int fd, const struct stat& like, bool owner, bool group) {
  fchmod(fd, like.st_mode & 07777);
  if (geteuid() == 0 && (owner || group)) {
    if (fchown(fd, owner ? like.st_uid : static_cast<uid_t>(-1),
               group ? like.st_gid : static_cast<gid_t>(-1)) == 0) {
      // A change of owner clears the set-id bits: put the mode back.
      fchmod(fd, like.st_mode & 07777);
    }
  }
}

}  // namespace

bool adopt_mode_and_owner(const File& file, const std::string& like) {
  std::string host;
  struct stat st;
  if (!to_host(like, &host) || host.empty() || lstat(host.c_str(), &st) != 0 ||
      !S_ISREG(st.st_mode)) {
    return false;
  }
  take_mode_and_owner(file.fd(), st, true, true);
  return true;
}

void adopt_area_defaults(const File& file, const std::string& path) {
  std::string host;
  if (!to_host(path, &host) || host.empty()) {
    return;
  }
  size_t slash = host.rfind('/');
  std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : host.substr(0, slash);
  std::string name = slash == std::string::npos ? host : host.substr(slash + 1);
  size_t dot = name.rfind('.');
  std::string ext = dot == std::string::npos ? "" : upper_case(name.substr(dot));
  struct stat dir_st;
  if (lstat(dir.c_str(), &dir_st) != 0) {
    return;
  }
  struct stat like = dir_st;
  bool sibling = false;
  if (DIR* d = opendir(dir.c_str())) {
    while (struct dirent* e = readdir(d)) {
      std::string other = e->d_name;
      size_t odot = other.rfind('.');
      struct stat st;
      if (other != name && !ext.empty() && odot != std::string::npos &&
          upper_case(other.substr(odot)) == ext &&
          fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) {
        like = st;
        sibling = true;
        break;
      }
    }
    closedir(d);
  }
  like.st_gid = dir_st.st_gid;
  if (sibling) {
    take_mode_and_owner(file.fd(), like, false, true);
  } else if (geteuid() == 0) {
    if (fchown(file.fd(), static_cast<uid_t>(-1), dir_st.st_gid) != 0) {
      return;
    }
  }
}

void remove_held(std::unique_ptr<File>* file, const std::string& path) {
  if (*file) {
    remove_file(path);
    file->reset();
  }
}

bool names_file(const std::string& path, const File& file) {
  std::string host;
  struct stat held;
  return to_host(path, &host) && !host.empty() && fstat(file.fd(), &held) == 0 &&
         same_inode(held, host);
}

}  // namespace dos
