/*
 * Opens regular files, with a lock where the sharing mode asks for one, and reads and writes them
 * through a File's own buffers. open_file checks the name, opens, locks, checks the name again and
 * hands the descriptor to a File. Reads come from buf_, which fill_keeping refills with pread;
 * writes gather in out_ and leave through write_out. offset_ is the position for both directions
 * and already counts the bytes waiting in out_, so pending writes are flushed before a fill, a
 * seek or a cut, and a write first drops what was read ahead.
 */
#include "tavrod/dos/file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "tavrod/dos/file_ops.h"
#include "tavrod/dos/host_path.h"
#include "tavrod/dos/path_text.h"

namespace dos {
namespace {

const size_t k_buffer_size = 64 * 1024;

// A C mode string taken apart. `ok` stays false for an unknown first letter and for "x" without a
// creating mode.
struct ModeFlags {
  int flags = 0;
  bool truncate = false;
  bool text = true;
  bool append = false;
  bool follow = false;
  bool ok = false;
};

// Looks at the first letter for the access and searches the whole string for the rest: "a+t" gives
// O_RDWR, O_CREAT, O_APPEND and O_NOFOLLOW with text set.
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

bool File::fill() { return fill_keeping(offset_); }

// Moves the kept bytes to the front of the buffer, or into a bigger one, and reads once behind
// them. With 65536 bytes buffered from offset 0 and `keep` and offset_ at 65500, 36 bytes move to
// the front, buf_start_ becomes 65500, and the read asks for 65500 bytes at 65536. Pointers into
// the buffer are stale afterwards.
bool File::fill_keeping(off_t keep) {
  has_ahead_ = false;
  if (!flush_writes()) {
    return false;
  }
  if (hold_ >= 0 && hold_ < keep) {
    keep = hold_;
  }
  const off_t data_end = buf_start_ + static_cast<off_t>(len_);
  // A start outside the buffered range, such as a hold left from before a seek, cannot be kept;
  // the fill then begins at the position.
  if (keep < buf_start_ || keep > data_end) {
    keep = offset_;
  }
  // After writes the position itself can lie outside the old range. Then nothing is kept, and
  // `from` goes unused.
  size_t kept = keep >= buf_start_ && keep <= data_end ? static_cast<size_t>(data_end - keep) : 0;
  size_t from = static_cast<size_t>(keep - buf_start_);
  // Growing once more than half is kept leaves at least half the buffer free, so a read of 0 bytes
  // means the end of the file and never a full buffer.
  if (!buf_ || kept > cap_ / 2) {
    // Not zeroed: the reads fill it.
    size_t cap = std::max(k_buffer_size, cap_ * 2);
    std::unique_ptr<char[]> bigger(new char[cap]);
    if (kept > 0) {
      std::memcpy(bigger.get(), buf_.get() + from, kept);
    }
    buf_ = std::move(bigger);
    cap_ = cap;
  } else if (kept > 0 && from > 0) {
    std::memmove(buf_.get(), buf_.get() + from, kept);
  }
  buf_start_ = keep;
  len_ = kept;
  pos_ = static_cast<size_t>(offset_ - keep);
  off_t at = buf_start_ + static_cast<off_t>(len_);
  size_t room = cap_ - len_;
  if (limit_ >= 0) {
    if (at >= limit_) {
      // Reaching the limit looks like the end of the file to the callers; no error is recorded.
      return false;
    }
    room = std::min(room, static_cast<size_t>(limit_ - at));
  }
  for (;;) {
    ssize_t n = pread(fd_, buf_.get() + len_, room, at);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0) {
      fail(errno);
      return false;
    }
    len_ += static_cast<size_t>(n);
    return n > 0;
  }
}

bool File::ctrl_z_is_last_byte(off_t offset) {
  struct stat st;
  // In a file of 100 bytes this holds for offset 99. The size is asked for afresh, and the read
  // limit plays no part.
  return fstat(fd_, &st) == 0 && offset + 1 >= st.st_size;
}

// Forgets the buffered bytes but keeps the memory. offset_ stays, so the next read or write goes
// on at the same place in the file.
void File::drop_read_buffer() {
  has_ahead_ = false;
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
  // A CR is dropped only before an LF; a lone CR is returned. The peek may refill the buffer,
  // which is harmless here because `c` is already a copy.
  if (c == '\r' && peek_raw() == '\n') {
    c = next_raw();
  }
  if (c == 0x1A) {
    // next_raw has stepped past the Ctrl-Z, so its own offset is one back.
    if (ctrl_z_ == CtrlZ::EndsText || ctrl_z_is_last_byte(offset_ - 1)) {
      eof_ = true;
      return -1;
    }
  }
  return c;
}

bool File::next_line(LineView* line, size_t max) {
  // The line given back is used only at the same position and with the same `max`, since another
  // `max` could cut the line elsewhere. Any fill or dropped buffer clears has_ahead_, as the bytes
  // may have moved.
  if (has_ahead_ && offset_ == ahead_.start && max == line_max_) {
    *line = ahead_;
    has_ahead_ = false;
    pos_ += static_cast<size_t>(line->end - line->start);
    offset_ = line->end;
    eof_ = ahead_eof_;
    return true;
  }
  line_max_ = max;
  // Most lines lie whole in the buffer with their line end.
  if (!eof_ && pos_ < len_ && !(text_ && ctrl_z_ == CtrlZ::EndsText)) {
    const char* start = buf_.get() + pos_;
    // The line end counts as one of the `max` characters, as in fgets. With max 254 in text mode,
    // 253 characters and CR LF fit, the LF being the last of 255 bytes looked at. A line of 254
    // characters comes back without its line end, and the next call returns an empty line with
    // `newline` set.
    size_t look = std::min(len_ - pos_, text_ ? max + 1 : max);
    const char* nl = static_cast<const char*>(std::memchr(start, '\n', look));
    if (nl != nullptr) {
      size_t k = static_cast<size_t>(nl - start);
      size_t chars = text_ && k > 0 && start[k - 1] == '\r' ? k - 1 : k;
      if (chars < max) {
        line->start = offset_;
        line->length = chars;
        line->newline = true;
        pos_ += k + 1;
        offset_ += static_cast<off_t>(k + 1);
        line->end = offset_;
        return true;
      }
    }
  }
  return next_line_at_edge(line, max);
}

// Refills until the window holds a line feed, is full, or nothing more can be read, and then
// decides how much is text and how much is merely consumed. The bytes from the line's start on are
// kept through each fill, so the view lies in one piece.
bool File::next_line_at_edge(LineView* line, size_t max) {
  line->start = offset_;
  line->length = 0;
  line->newline = false;
  line->end = offset_;
  if (eof_) {
    return false;
  }
  // Raw bytes that can make up the line: its characters and, in text
  // mode, the CR of a CR LF that ends it.
  const size_t window = text_ ? max + 1 : max;
  size_t scanned = 0;
  bool at_end = false;
  const char* start = nullptr;
  const char* nl = nullptr;
  size_t avail = 0;
  for (;;) {
    // Taken anew in each round, because a fill can move or replace the buffer. Indexes counted
    // from the position stay right, so `scanned` needs no change.
    avail = len_ - pos_;
    start = buf_ ? buf_.get() + pos_ : nullptr;
    size_t look = std::min(avail, window);
    if (look > scanned) {
      nl = static_cast<const char*>(std::memchr(start + scanned, '\n', look - scanned));
    }
    if (nl != nullptr || avail >= window || at_end) {
      break;
    }
    scanned = look;
    at_end = !fill_keeping(offset_);
  }
  size_t length = std::min(avail, max);
  size_t consumed = length;
  if (nl != nullptr) {
    size_t k = static_cast<size_t>(nl - start);
    size_t chars = text_ && k > 0 && start[k - 1] == '\r' ? k - 1 : k;
    if (chars < max) {
      length = chars;
      consumed = k + 1;
      line->newline = true;
    }
  }
  // The text stops before the Ctrl-Z but the position goes past it: "AB", Ctrl-Z, "CD" gives
  // length 2 and consumes 3 bytes. A line feed found further on no longer counts.
  if (text_ && ctrl_z_ == CtrlZ::EndsText && length > 0) {
    const void* z = std::memchr(start, 0x1A, length);
    if (z != nullptr) {
      length = static_cast<size_t>(static_cast<const char*>(z) - start);
      consumed = length + 1;
      line->newline = false;
      eof_ = true;
    }
  } else if (text_ && !line->newline && at_end && length > 0 && start[length - 1] == 0x1A &&
             ctrl_z_is_last_byte(offset_ + static_cast<off_t>(length) - 1)) {
    // `consumed` still includes the Ctrl-Z, so the position ends up behind it. A line that was
    // nothing else is reported as end of file.
    --length;
    eof_ = true;
  }
  pos_ += consumed;
  offset_ += static_cast<off_t>(consumed);
  // A last line without a line end is still returned as a line; the call after it gives false.
  if (at_end && pos_ >= len_) {
    eof_ = true;
  }
  line->length = length;
  line->end = offset_;
  return length > 0 || line->newline;
}

// Works only while the line's bytes are still buffered, since it just moves the position back. The
// end-of-file state is put aside, so that the file does not seem finished while a line is waiting,
// and next_line restores it.
void File::unread_line(const LineView& line) {
  ahead_ = line;
  has_ahead_ = true;
  ahead_eof_ = eof_;
  eof_ = false;
  pos_ -= static_cast<size_t>(line.end - line.start);
  offset_ = line.start;
}

bool File::read_line(std::string* line, size_t max) {
  LineView view;
  if (!next_line(&view, max)) {
    line->clear();
    return false;
  }
  // The view is copied before any further read can move the buffer. A line end arrives as a single
  // LF, CR LF in text mode included, and still fits into `max`.
  line->assign(bytes_at(view.start), view.length);
  if (view.newline) {
    line->push_back('\n');
  }
  return true;
}

size_t File::read_at(off_t offset, void* data, size_t n) const {
  if (limit_ >= 0) {
    // With a limit of 100, a request for 50 bytes at offset 90 is cut to 10.
    n = offset >= limit_ ? 0 : std::min(n, static_cast<size_t>(limit_ - offset));
  }
  char* out = static_cast<char*>(data);
  size_t done = 0;
  while (done < n) {
    ssize_t got = pread(fd_, out + done, n - done, offset + static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      break;
    }
    done += static_cast<size_t>(got);
  }
  return done;
}

std::unique_ptr<File> File::second_reader() const {
  // The duplicate shares the open file and with it the flock lock, which lasts until both
  // descriptors are closed or one of them unlocks. Reads go through pread, so the two readers do
  // not move each other's position.
  int fd = fcntl(fd_, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) {
    return nullptr;
  }
  auto reader = std::make_unique<File>(fd, host_, text_, false);
  reader->ctrl_z_ = ctrl_z_;
  reader->limit_ = limit_;
  return reader;
}

size_t File::read(void* data, size_t n) {
  char* out = static_cast<char*>(data);
  size_t done = 0;
  if (!text_) {
    while (done < n && !eof_) {
      // An empty buffer is refilled even when little is wanted; bytes beyond the request stay for
      // the next read.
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
  // Text goes byte by byte, since dropped CRs and a Ctrl-Z make the count differ from the bytes on
  // disk.
  while (done < n) {
    int c = get_byte();
    if (c < 0) {
      break;
    }
    out[done++] = static_cast<char>(c);
  }
  return done;
}

bool File::write_out(const char* data, size_t n, off_t end) {
  size_t done = 0;
  while (done < n) {
    ssize_t w;
    // Worked out from the end, so that it stays right after a short write: 10 bytes ending at 110
    // with 4 done go on at 104. In append mode the kernel picks the place and this value is not
    // used.
    off_t at = end - static_cast<off_t>(n - done);
    if (append_) {
      w = ::write(fd_, data + done, n - done);
    } else {
      w = pwrite(fd_, data + done, n - done, at);
    }
    if (w < 0 && errno == EINTR) {
      continue;
    }
    if (w <= 0) {
      // A write that takes nothing sets no errno, so it is recorded as EIO; going on could loop
      // forever.
      fail(w < 0 ? errno : EIO);
      return false;
    }
    done += static_cast<size_t>(w);
  }
  return true;
}

bool File::flush_writes() {
  // offset_ already stands after the waiting bytes, so it is where they end in the file.
  bool ok = write_out(out_.data(), out_.size(), offset_);
  // Emptied after a failure too, so the lost bytes are not tried again at a later offset; failed_
  // keeps the failure on record.
  out_.clear();
  return ok;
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
      // Counts the added CR; the bytes passed in are counted once after the loop. "a", LF, "b", LF
      // is 4 bytes in and moves the position by 6.
      ++offset_;
      stop = nl + 1;
    }
    in = stop;
  }
  offset_ += static_cast<off_t>(n);
  if (out_.size() >= k_buffer_size) {
    return flush_writes();
  }
  // Success here may only mean that the bytes are buffered. An earlier failure keeps every later
  // write reporting false.
  return !failed_;
}

bool File::write_raw(const void* data, size_t n) {
  if (len_ > 0) {
    drop_read_buffer();
  }
  const char* in = static_cast<const char*>(data);
  if (n >= k_buffer_size) {
    // A large block goes out as it is, not through the buffer.
    if (!flush_writes()) {
      return false;
    }
    // Moved only after the flush, which takes offset_ as the end of the older bytes; moved sooner,
    // they would land too far on.
    offset_ += static_cast<off_t>(n);
    return write_out(in, n, offset_);
  }
  out_.insert(out_.end(), in, in + n);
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
  // vsnprintf returns the full length without the terminator: 511 characters fit, 512 need the
  // second pass.
  if (static_cast<size_t>(n) < sizeof small) {
    return write(small, static_cast<size_t>(n));
  }
  std::vector<char> big(static_cast<size_t>(n) + 1);
  // The first pass used up the arguments, so they are started again.
  va_start(ap, format);
  vsnprintf(big.data(), big.size(), format, ap);
  va_end(ap);
  return write(big.data(), static_cast<size_t>(n));
}

bool File::flush() { return flush_writes(); }

bool File::sync() {
  if (!flush_writes()) {
    return false;
  }
  if (fsync(fd_) != 0) {
    fail(errno);
    return false;
  }
  return true;
}

void File::fail(int err) {
  failed_ = true;
  // The first error stays, since later ones are often only its consequences.
  if (error_code_ == 0) {
    error_code_ = err != 0 ? err : EIO;
  }
}

bool File::close() {
  if (fd_ < 0) {
    // A second close does nothing but report again whether an operation had failed.
    return !failed_;
  }
  bool ok = flush_writes();
  if (::close(fd_) != 0) {
    ok = false;
  }
  // Given up even when the close failed, so that the destructor does not close a number that may
  // belong to another file by then.
  fd_ = -1;
  return ok && !failed_;
}

off_t File::tell() const { return offset_; }

bool File::seek(off_t offset) {
  // The flush must come before offset_ changes, because the waiting bytes are placed by it.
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
  // Set first, because drop_read_buffer takes the new buffer start from it.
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
  // Bytes read ahead may lie beyond the cut and must not be returned later.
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

// Device, inode, size and time of change joined as text, meant for comparing. The nanoseconds have
// no leading zeros: 5 seconds and 7 nanoseconds end in "5.7".
std::string identity_text(const struct stat& st) {
  return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" +
         std::to_string(st.st_size) + ":" + std::to_string(st.st_mtim.tv_sec) + "." +
         std::to_string(st.st_mtim.tv_nsec);
}

void File::set_identity_when_opened(const struct stat& st) {
  opened_dev_ = st.st_dev;
  opened_ino_ = st.st_ino;
  opened_mtime_ = st.st_mtim;
}

// Puts the remembered parts back into a stat, so that both sides of a comparison go through
// identity_text. The size comes from set_size_when_opened, which must have been called as well.
std::string File::identity_when_opened() const {
  struct stat st = {};
  st.st_dev = opened_dev_;
  st.st_ino = opened_ino_;
  st.st_size = opened_size_;
  st.st_mtim = opened_mtime_;
  return identity_text(st);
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
    const bool was_there = pre_known;
    // Cleared so that another round looks at the name afresh instead of trusting the mapping's old
    // answer; was_there keeps this round's finding for the created mark.
    pre_known = false;
    int fd = ::open(host.c_str(), m.flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
    if (fd < 0) {
      *err = errno;
      return nullptr;
    }
    struct stat st;
    // Checks what was really opened, as the name may have changed hands since the look above.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      *err = EINVAL;
      return nullptr;
    }
    // O_NONBLOCK stays: it kept the open from waiting on a FIFO, and a
    // regular file's reads and writes take no notice of it.
    if (lock != 0 && flock(fd, lock | LOCK_NB) != 0) {
      *err = errno == EAGAIN ? EWOULDBLOCK : errno;
      ::close(fd);
      return nullptr;
    }
    // The name must still name the file the lock is on.
    if (lock != 0 && !same_inode(st, host)) {
      ::close(fd);
      // Closing has dropped the lock on the file that lost its name; the next round opens what
      // stands there now.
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
    file->set_size_when_opened(m.truncate ? 0 : st.st_size);
    file->set_identity_when_opened(st);
    file->set_created((m.flags & O_CREAT) != 0 && !was_there);
    *err = 0;
    return file;
  }
  *err = EWOULDBLOCK;
  // The name was replaced in all 16 rounds, which the caller sees as a sharing refusal.
  return nullptr;
}

long long copy_bytes(const File& from, off_t start, off_t end, File* to) {
  std::vector<char> block(k_buffer_size);
  long long copied = 0;
  off_t at = start;
  while (end < 0 || at < end) {
    size_t want = block.size();
    // For the range 0 to 100000 the first read asks for 65536 bytes and the second for 34464. If
    // `from` ends before `end`, the copy stops there and the smaller count is the result.
    if (end >= 0 && static_cast<off_t>(want) > end - at) {
      want = static_cast<size_t>(end - at);
    }
    ssize_t n = pread(from.fd(), block.data(), want, at);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0) {
      return -1;
    }
    if (n == 0) {
      break;
    }
    // A small last block may still wait in the buffer of `to`, so its flush or close has the final
    // word on success.
    if (!to->write_raw(block.data(), static_cast<size_t>(n))) {
      return -1;
    }
    at += n;
    copied += n;
  }
  return copied;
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
  // Device and inode are compared, not the text of the paths. A name that cannot be mapped or
  // looked up counts as not naming the file.
  return to_host(path, &host) && !host.empty() && fstat(file.fd(), &held) == 0 &&
         same_inode(held, host);
}

bool same_file(const File& a, const File& b) {
  struct stat sa, sb;
  return fstat(a.fd(), &sa) == 0 && fstat(b.fd(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

}  // namespace dos
