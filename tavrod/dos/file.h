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

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

namespace dos {

const int k_share_deny_all = 16;
const int k_share_deny_write = 32;
const int k_share_deny_none = 64;

enum class CtrlZ { EndsText, LastByteOnly };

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
  /// Reads up to `n` bytes (text rules apply in text mode).
  size_t read(void* data, size_t n);
  /// The next byte, or -1 at end of file.
  int get_byte();

  bool write(const void* data, size_t n);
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

  bool error() const { return failed_; }
  bool at_eof() const { return eof_; }
  int fd() const { return fd_; }
  const std::string& host() const { return host_; }
  void set_ctrl_z(CtrlZ rule) { ctrl_z_ = rule; }

 private:
  bool fill();
  bool flush_writes();
  void drop_read_buffer();
  int next_raw();
  int peek_raw();

  int fd_;
  std::string host_;
  bool text_;
  bool append_;
  CtrlZ ctrl_z_ = CtrlZ::EndsText;
  std::unique_ptr<char[]> buf_;  // the read buffer, made at the first read
  size_t pos_ = 0;      // next byte in buf_ (reading)
  size_t len_ = 0;      // bytes in buf_ (reading)
  off_t buf_start_ = 0; // file offset of buf_[0] while reading
  std::vector<char> out_;
  off_t offset_ = 0;    // file offset of the next byte read or written
  bool eof_ = false;
  bool failed_ = false;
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

/// True when `path` (DOS form) names the open file `file` now, as after a
/// rename of that file to `path`.
bool names_file(const std::string& path, const File& file);

/// Removes `path`, the name of the file that `*file` holds open and locked,
/// and then closes it; nothing when `*file` is empty. The name goes before
/// the lock does, so that it never takes another run's file with it.
void remove_held(std::unique_ptr<File>* file, const std::string& path);

}  // namespace dos
