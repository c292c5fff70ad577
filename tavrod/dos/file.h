// Open files with DOS sharing modes and DOS text mode.
//
// Sharing modes are whole-file flock locks: 16 (deny read and write) is an
// exclusive lock, 32 (deny write) a shared lock, 64 (deny none) no lock. A
// refused lock is the sharing refusal (EWOULDBLOCK). A file is locked before
// it is changed ("w" truncates only once the lock is granted), and after the
// lock is granted the name must still name the locked file, else the open
// starts again.
//
// Text mode drops a CR before an LF when reading and writes LF as CR LF.
// Ctrl-Z ends the text of a file that is only read; a file list is
// rewritten, so there only a Ctrl-Z that is the file's last byte ends it.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

namespace dos {

const int k_share_deny_all = 16;
const int k_share_deny_write = 32;
const int k_share_deny_none = 64;

enum class CtrlZ { EndsText, LastByteOnly };

/// A line read in place by File::next_line: its `length` characters lie in
/// the file's read buffer from the file offset `start` on (see bytes_at);
/// `newline` when a line end (LF, or CR LF in text mode) followed them,
/// which `length` leaves out; `end` is the offset after all the line took.
struct LineView {
  off_t start = 0;
  size_t length = 0;
  bool newline = false;
  off_t end = 0;
};

/// One open file with its own buffer. Positions (`tell`, `seek`) are byte
/// offsets in the file, in text mode too. The destructor closes the file
/// without reporting; `close` reports a failed write or close.
class File {
 public:
  File(int fd, std::string host, bool text, bool append);
  ~File();
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  /// Reads one line as fgets with a buffer of max + 1 bytes: at most `max`
  /// characters, ending after the first line feed. False at end of file
  /// when nothing was read.
  bool read_line(std::string* line, size_t max = 254);
  /// Reads the next line as read_line does, without copying it: the view
  /// holds up to `max` characters, its line end not counted. False at end
  /// of file when nothing was read.
  bool next_line(LineView* line, size_t max);
  /// Gives back `line`, the line next_line returned last: the position
  /// goes back to its start, and the next next_line returns it again
  /// without reading or scanning it (one line of lookahead).
  void unread_line(const LineView& line);
  /// The bytes buffered from the position on, as they are on disk, without
  /// reading: their number, and where they are (until the next read).
  size_t buffered(const char** data) const {
    *data = buf_ ? buf_.get() + pos_ : nullptr;
    return eof_ ? 0 : len_ - pos_;
  }
  /// Steps over `n` of the buffered bytes (at most buffered()'s number):
  /// the lines a caller has taken from them itself.
  void skip_buffered(size_t n) {
    pos_ += n;
    offset_ += static_cast<off_t>(n);
  }
  /// Keeps the buffered bytes from `offset` on through the reads that
  /// follow, until the next hold (-1: none), so that the views of several
  /// lines stay readable together. The buffer grows to what is held.
  void hold(off_t offset) { hold_ = offset; }
  /// The buffered byte at file offset `offset` (a line of a view not yet
  /// given up), valid until the next read.
  const char* bytes_at(off_t offset) const { return buf_.get() + (offset - buf_start_); }
  /// Reads are to take the file as if it ended at `offset` (-1: its real
  /// end). Set before the first read.
  void set_read_limit(off_t offset) { limit_ = offset; }
  /// Reads up to `n` bytes at `offset` as they are on disk (no text rules),
  /// past the buffer and without moving the position. A short count (at
  /// the end, or after an error) is the only report, so that two threads
  /// may read one file at once.
  size_t read_at(off_t offset, void* data, size_t n) const;
  /// A second reader of this open file, with a buffer and a position of
  /// its own (two parts of a list read at once), or null.
  std::unique_ptr<File> second_reader() const;
  /// Reads up to `n` bytes (text rules apply in text mode).
  size_t read(void* data, size_t n);
  /// The next byte, or -1 at end of file.
  int get_byte();

  bool write(const void* data, size_t n);
  /// Writes the bytes as they are, in text mode too (a line copied from
  /// another list keeps its own line ends).
  bool write_raw(const void* data, size_t n);
  bool write_text(const std::string& text);
  bool printf(const char* format, ...) __attribute__((format(printf, 2, 3)));

  bool flush();
  /// Flushes to disk (fsync), so that a rename that follows is durable.
  bool sync();
  /// Flushes and closes; false when any write, flush or close failed.
  bool close();

  off_t tell() const;
  bool seek(off_t offset);
  bool seek_end();
  /// Cuts the file at the current position.
  bool truncate_here();
  /// Size of the file as it is now (written buffers included).
  off_t size();
  /// Its size when it was opened, before any write of ours: enough for a
  /// reader that holds a lock that keeps writers out.
  off_t size_when_opened() const { return opened_size_; }
  void set_size_when_opened(off_t size) { opened_size_ = size; }
  /// Which file it was when it was opened, in the form of file_identity
  /// (file_ops.h): to tell later whether its name still stands for it.
  std::string identity_when_opened() const;
  void set_identity_when_opened(const struct stat& st);
  /// True when the open made the file: nothing stood under its name.
  bool created() const { return created_; }
  void set_created(bool created) { created_ = created; }

  bool error() const { return failed_; }
  /// The errno of the first read, write or flush to disk that failed; 0
  /// while none has.
  int error_code() const { return error_code_; }
  bool at_eof() const { return eof_; }
  bool is_text() const { return text_; }
  int fd() const { return fd_; }
  const std::string& host() const { return host_; }
  void set_ctrl_z(CtrlZ rule) { ctrl_z_ = rule; }

 private:
  bool fill();
  /// Reads more after the buffered bytes, keeping those from `keep` (or
  /// the hold) on; false when nothing more could be read.
  bool fill_keeping(off_t keep);
  bool ctrl_z_is_last_byte(off_t offset);
  /// next_line for a line that reaches the buffer's end, the file's end or
  /// `max`, or a text that a Ctrl-Z ends.
  bool next_line_at_edge(LineView* line, size_t max);
  bool flush_writes();
  /// Writes `n` bytes that end at the offset `end`; false after a failure.
  bool write_out(const char* data, size_t n, off_t end);
  void drop_read_buffer();
  int next_raw();
  int peek_raw();

  int fd_;
  std::string host_;
  bool text_;
  bool append_;
  CtrlZ ctrl_z_ = CtrlZ::EndsText;
  std::unique_ptr<char[]> buf_;  // the read buffer, made at the first read
  size_t cap_ = 0;      // its size
  size_t pos_ = 0;      // next byte in buf_ (reading)
  size_t len_ = 0;      // bytes in buf_ (reading)
  off_t buf_start_ = 0; // file offset of buf_[0] while reading
  off_t hold_ = -1;     // buffered bytes from here on are kept by a fill
  off_t limit_ = -1;    // reads end here (-1: at the file's end)
  LineView ahead_;      // the line given back, while its bytes are buffered
  bool has_ahead_ = false;
  bool ahead_eof_ = false;
  size_t line_max_ = 0; // the `max` of the last next_line
  std::vector<char> out_;
  off_t offset_ = 0;    // file offset of the next byte read or written
  bool eof_ = false;
  bool failed_ = false;
  int error_code_ = 0;
  void fail(int err);
  off_t opened_size_ = -1;
  dev_t opened_dev_ = 0;
  ino_t opened_ino_ = 0;
  bool created_ = false;
  struct timespec opened_mtime_ = {0, 0};
};

/// Opens `path` (DOS form, mapped through the host mapping) with a C mode
/// ("rt", "wt", "at", "a+t", "rb", "wb", "r+b"; text unless "b") and a
/// sharing mode. "x" with "w" or "a" creates the file and fails (EEXIST)
/// when the name is taken by anything. A symbolic link is never opened
/// (ELOOP), except for reading with "L" in the mode ("rtL"), for a file
/// that the sysop named. Only regular files open: a directory, FIFO or
/// device gives EISDIR or EINVAL without blocking. Returns null and sets
/// `*err` to the errno; EWOULDBLOCK is a sharing refusal.
std::unique_ptr<File> open_file(const std::string& path, const char* mode, int share,
                                int* err = nullptr);

/// The text of file_identity for a file's stat.
std::string identity_text(const struct stat& st);

/// True when `path` (DOS form) names the open file `file` now, as after a
/// rename of that file to `path`.
bool names_file(const std::string& path, const File& file);

/// True when `a` and `b` are open on the same file.
bool same_file(const File& a, const File& b);

/// Copies the bytes of `from` between the offsets `start` and `end` (-1: to
/// its end as it is now) to `to` as they are, past `from`'s own buffer.
/// The number of bytes copied, or -1 on a read or write error.
long long copy_bytes(const File& from, off_t start, off_t end, File* to);

/// Removes `path`, the name of the file that `*file` holds open and locked,
/// and then closes it; nothing when `*file` is empty. The name goes before
/// the lock does, so that it never takes another run's file with it.
void remove_held(std::unique_ptr<File>* file, const std::string& path);

}  // namespace dos
