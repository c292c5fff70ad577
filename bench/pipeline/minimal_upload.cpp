// The least that a processor must do for each upload of a list in Move
// mode, and nothing more: the anchor that tavrod's per-upload work is timed
// against. For each entry of the upload list: make the work directory, read
// the first and last bytes of the upload (under a shared lock, as the kind
// detection opens it), run the unpacker and the scanner one after the other
// on one pseudo-terminal (each started as tavrod starts it, in its own
// session, the terminal opened as its controlling terminal, standard input
// at end of file, output read until the terminal is closed), move the
// upload, append its entry to the destination list under an exclusive lock,
// write the two log lines and the status lines, and remove the work
// directory. At the end the upload list is replaced by the list of what is
// left, flushed to disk first. Its bytes are tavrod's: the destination
// list, the log lines and the commands match (bench/pipeline/run.sh
// compares them), and each upload gets a status line of about the same
// length. No DOS paths are mapped: the host directories and the DOS forms
// to print are given.
//
//   minimal_upload UPLOAD-DIR UPLOAD-DOS DEST-DIR DEST-DOS WORK-DIR LOG UNPACK SCAN
//
// run in the directory where tavrod keeps its new list.
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Setup {
  std::string upload_dir, upload_dos, dest_dir, dest_dos, work, log, unpack, scan;
  int log_fd = -1;
  int master = -1;
  std::string slave;
};

volatile sig_atomic_t g_break = 0;
void on_break(int) { g_break = 1; }

std::string read_all(int fd) {
  std::string s;
  char buf[65536];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) {
    s.append(buf, static_cast<size_t>(n));
  }
  return s;
}

void write_all(int fd, const std::string& s) {
  size_t done = 0;
  while (done < s.size()) {
    ssize_t n = write(fd, s.data() + done, s.size() - done);
    if (n <= 0) {
      return;
    }
    done += static_cast<size_t>(n);
  }
}

// One child on the shared terminal; its exit status.
int run_child(const Setup& s, std::vector<std::string> words) {
  std::string line = "CmdLine:";
  for (const std::string& w : words) {
    line += " " + w;
  }
  write_all(1, line + "\n");
  std::vector<char*> argv;
  for (std::string& w : words) {
    argv.push_back(&w[0]);
  }
  argv.push_back(nullptr);
  // Started as tavrod starts a child: on our memory until it has exec'd
  // (vfork), our handlers put back to their defaults, nothing blocked.
  sigset_t all, old;
  sigfillset(&all);
  sigprocmask(SIG_SETMASK, &all, &old);
  const char* slave = s.slave.c_str();
  char* const* args = argv.data();
  pid_t pid = vfork();
  if (pid == 0) {
    struct sigaction dfl = {};
    dfl.sa_handler = SIG_DFL;
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
      sigaction(sig, &dfl, nullptr);
    }
    // After setsid: the terminal becomes the child's controlling terminal.
    // Both go at the exec; their copies on 0, 1 and 2 stay.
    int tty = setsid() < 0 ? -1 : open(slave, O_RDWR | O_CLOEXEC);
    int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (tty >= 0 && null >= 0 && dup2(tty, 1) == 1 && dup2(tty, 2) == 2 && dup2(null, 0) == 0) {
      sigprocmask(SIG_SETMASK, &old, nullptr);
      execve(args[0], args, environ);
    }
    _exit(127);
  }
  sigprocmask(SIG_SETMASK, &old, nullptr);
  if (pid < 0) {
    return -1;
  }
  char buf[65536];
  for (;;) {
    ssize_t n = read(s.master, buf, sizeof buf);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      break;  // EIO: the last one holding the terminal has closed it
    }
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Name, size and date, then the rest of the line; false for a line that is
// no entry.
bool split_entry(const std::string& line, std::string* name, std::string* rest) {
  size_t a = line.find(' ');
  size_t b = a == std::string::npos ? a : line.find(' ', a + 1);
  size_t c = b == std::string::npos ? b : line.find(' ', b + 1);
  if (line.empty() || line[0] == ' ' || c == std::string::npos) {
    return false;
  }
  *name = line.substr(0, a);
  *rest = line.substr(c + 1);
  return true;
}

bool process(const Setup& s, const std::string& name, const std::string& rest) {
  if (mkdir(s.work.c_str(), 0777) != 0) {
    return false;
  }
  std::string upload = s.upload_dir + "/" + name;
  int fd = open(upload.c_str(), O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  struct stat st;
  if (fd < 0 || flock(fd, LOCK_SH | LOCK_NB) != 0 || fstat(fd, &st) != 0) {
    return false;
  }
  unsigned char head[128] = {};
  unsigned char tail[1536];
  ssize_t got = pread(fd, head, sizeof head, 0);
  off_t t = st.st_size < 1536 ? st.st_size : 1536;
  got += pread(fd, tail, static_cast<size_t>(t), st.st_size - t);
  close(fd);
  if (got < 4 || memcmp(head, "PK\3\4", 4) != 0) {
    return false;
  }
  write_all(s.log_fd, "% Processing file: " + s.upload_dos + name + " [ZIP] \r\n");
  if (run_child(s, {s.unpack, "-d", "-o", upload, s.work + "/"}) != 0 ||
      run_child(s, {s.scan, s.work + "/", "/SUB", "/NOMEM", "/NOBREAK", "/NOEXPIRE", "/NOPAUSE"}) != 0) {
    return false;
  }
  std::string list = s.dest_dir + "/FILES.BBS";
  int lfd = open(list.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
  if (lfd < 0 || flock(lfd, LOCK_EX | LOCK_NB) != 0) {
    return false;
  }
  write_all(s.log_fd, "% Moving file " + s.upload_dos + name + " to " + s.dest_dos + name + "\r\n");
  std::string moved = s.dest_dir + "/" + name;
  if (renameat2(AT_FDCWD, upload.c_str(), AT_FDCWD, moved.c_str(), RENAME_NOREPLACE) != 0) {
    return false;
  }
  struct tm tm;
  localtime_r(&st.st_mtime, &tm);
  char date[16];
  strftime(date, sizeof date, "%m-%d-%y", &tm);
  write_all(lfd, s.dest_dos + name + " " + std::to_string(st.st_size) + " " + date + " " + rest + "\r\n");
  close(lfd);
  if (rmdir(s.work.c_str()) != 0) {
    return false;
  }
  std::string status = name;
  status.resize(12 > status.size() ? 12 : status.size(), ' ');
  write_all(1, status + " [ZIP]      [OK]\n");
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 9) {
    fprintf(stderr, "usage: minimal_upload UPLOAD-DIR UPLOAD-DOS DEST-DIR DEST-DOS WORK-DIR LOG UNPACK SCAN\n");
    return 2;
  }
  Setup s{argv[1], argv[2], argv[3], argv[4], argv[5], argv[6], argv[7], argv[8], -1, -1, ""};
  struct sigaction sa = {};
  sa.sa_handler = on_break;
  sa.sa_flags = SA_RESETHAND;
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    sigaction(sig, &sa, nullptr);
  }
  s.log_fd = open(s.log.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
  // The children's terminal: no echo, and reads give end of file at once.
  struct termios tio = {};
  tio.c_iflag = ICRNL | IXON;
  tio.c_oflag = OPOST | ONLCR;
  tio.c_cflag = CS8 | CREAD | B38400;
  tio.c_lflag = ISIG | IEXTEN;
  struct winsize size = {7, 78, 0, 0};
  int slave = -1;
  char name[256];
  if (s.log_fd < 0 || openpty(&s.master, &slave, name, &tio, &size) != 0) {
    return 1;
  }
  close(slave);
  fcntl(s.master, F_SETFD, FD_CLOEXEC);
  s.slave = name;

  std::string list_path = s.upload_dir + "/FILES.BBS";
  int list = open(list_path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  int out = open("$TAVROD$.TMP", O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (list < 0 || flock(list, LOCK_EX | LOCK_NB) != 0 || out < 0 || flock(out, LOCK_EX | LOCK_NB) != 0) {
    return 1;
  }
  std::string text = read_all(list);
  std::string kept;
  size_t pos = 0;
  while (pos < text.size() && !g_break) {
    size_t end = text.find('\n', pos);
    end = end == std::string::npos ? text.size() : end + 1;
    std::string line = text.substr(pos, end - pos);
    pos = end;
    std::string bare = line;
    while (!bare.empty() && (bare.back() == '\n' || bare.back() == '\r')) {
      bare.pop_back();
    }
    std::string entry_name, rest;
    if (!split_entry(bare, &entry_name, &rest) || !process(s, entry_name, rest)) {
      kept += line;
    }
  }
  kept += text.substr(pos);
  write_all(out, kept);
  if (fsync(out) != 0 || rename("$TAVROD$.TMP", list_path.c_str()) != 0) {
    return 1;
  }
  close(out);
  close(list);
  return 0;
}
