/*
 * Asks clamd for verdicts over a local socket, in commands and replies that end with a NUL.
 * `clamd_answers` uses a connection just for a PING, while `scan_with_clamd` keeps one session for
 * a whole directory tree. There each file's descriptor is sent and its reply read before the next
 * file is opened, so the replies need no matching by number. Waits for a reply have a deadline and
 * end early when a signal was caught, and a scan cut short this way counts as failed.
 */
#include "adapters/src/clamd_client.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "adapters/src/clock.h"
#include "adapters/src/signals.h"
#include "adapters/src/walk.h"

namespace adapter {
namespace {

std::string no_answer(int seconds) { return "no answer within " + std::to_string(seconds) + " s"; }

// A connection whose sends (connect too, on a local socket) wait at most
// `seconds`; -1 with the reason in `why`.
int connect_to(const std::string& socket_path, int seconds, std::string* why) {
  sockaddr_un addr = {};
  // The name must leave room for its terminating NUL, which the memcpy below copies too.
  if (socket_path.size() >= sizeof addr.sun_path) {
    *why = "the socket's name is too long";
    return -1;
  }
  addr.sun_family = AF_UNIX;
  memcpy(addr.sun_path, socket_path.c_str(), socket_path.size() + 1);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The limit is set before connect, because a local connect can block as well when the listener's
  // queue is full; Linux then reports EAGAIN.
  timeval limit = {seconds, 0};
  if (fd < 0 || setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit) != 0 ||
      connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    *why = errno == EAGAIN || errno == EINPROGRESS ? no_answer(seconds) : strerror(errno);
    if (fd >= 0) {
      close(fd);
    }
    return -1;
  }
  return fd;
}

// send may take just part of the text, hence the loop. MSG_NOSIGNAL turns a connection closed by
// clamd into a failed send, where SIGPIPE would end the process.
bool send_all(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
    if (n <= 0) {
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// "zFILDES\0", then the descriptor beside one byte of its own.
bool send_file(int sock, int file) {
  // The length is given because the NUL belongs to the command: 7 letters and the NUL make 8. The
  // other commands are built the same way.
  if (!send_all(sock, std::string("zFILDES", 8))) {
    return false;
  }
  // On a stream socket a descriptor travels only along with real data, so one byte has to go with
  // it.
  char byte = 0;
  iovec iov = {&byte, 1};
  char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr msg = {};
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;
  cmsghdr* c = CMSG_FIRSTHDR(&msg);
  c->cmsg_level = SOL_SOCKET;
  c->cmsg_type = SCM_RIGHTS;
  c->cmsg_len = CMSG_LEN(sizeof(int));
  memcpy(CMSG_DATA(c), &file, sizeof(int));
  return sendmsg(sock, &msg, MSG_NOSIGNAL) == 1;
}

// One reply, up to its terminating NUL, within `seconds`; false with the
// reason in `why`, or when a signal came.
bool read_reply(int sock, int seconds, std::string* reply, std::string* why) {
  reply->clear();
  // One deadline covers the whole reply, so a clamd that sends a byte now and then cannot stretch
  // the wait.
  double deadline = seconds_now() + seconds;
  for (;;) {
    int left_ms = static_cast<int>((deadline - seconds_now()) * 1000);
    pollfd p = {sock, POLLIN, 0};
    int ready = left_ms > 0 ? poll(&p, 1, left_ms) : 0;
    char c;
    // Reading single bytes takes nothing from the socket beyond this reply's NUL.
    ssize_t n = ready > 0 ? recv(sock, &c, 1, 0) : -1;
    // This check comes before the retry below, or a poll interrupted by a stop signal would just
    // be started again.
    if (caught_signal() != 0) {
      *why = "stopped";
      return false;
    }
    if (ready < 0 || (n < 0 && errno == EINTR)) {
      continue;
    }
    if (ready == 0 || n <= 0) {
      *why = ready == 0 ? no_answer(seconds) : n == 0 ? "clamd closed the connection" : strerror(errno);
      return false;
    }
    if (c == '\0') {
      return true;
    }
    *reply += c;
  }
}

// "1: fd[12]: OK", "1: fd[12]: Eicar FOUND", "1: fd[12]: ... ERROR": the
// part behind the descriptor.
std::string verdict_of(const std::string& reply) {
  // In "1: fd[12]: OK" the mark is found at 8, and the text from 11 on is "OK". A reply without
  // the mark is kept whole, so an error message still reaches the caller.
  size_t at = reply.find("]: ");
  return at == std::string::npos ? reply : reply.substr(at + 3);
}

bool ends_with(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

std::string clamd_socket_of(const std::string& conf_path) {
  std::ifstream in(conf_path);
  std::string line;
  std::string found;
  // The last LocalSocket line wins. A commented line does not match, since its first word is "#"
  // or begins with it, and a file that cannot be opened gives "".
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string key;
    std::string value;
    if (words >> key >> value && key == "LocalSocket") {
      found = value;
    }
  }
  return found;
}

bool clamd_answers(const std::string& socket_path, int seconds, std::string* why) {
  int fd = connect_to(socket_path, seconds, why);
  if (fd < 0) {
    return false;
  }
  std::string reply;
  bool ok = send_all(fd, std::string("zPING", 6)) && read_reply(fd, seconds, &reply, why);
  if (ok && reply != "PONG") {
    *why = "it said \"" + reply + "\" to PING";
    ok = false;
  }
  close(fd);
  return ok;
}

ScanVerdict scan_with_clamd(const std::string& socket_path, const std::string& dir, int seconds, std::string* why) {
  int top = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  std::string unreachable;
  int sock = top < 0 ? -1 : connect_to(socket_path, seconds, &unreachable);
  // IDSESSION keeps the connection open for more than one command; without it clamd would close
  // after the first reply.
  bool session = sock >= 0 && send_all(sock, std::string("zIDSESSION", 11));
  if (!session) {
    unreachable = sock < 0 ? unreachable : strerror(errno);
    *why = top < 0 ? "cannot read " + dir : "cannot reach clamd at " + socket_path + ": " + unreachable;
    if (top >= 0) {
      close(top);
    }
    if (sock >= 0) {
      close(sock);
    }
    return ScanVerdict::failed;
  }
  ScanVerdict verdict = ScanVerdict::clean;
  // Returning false from the callback ends the walk, and true goes on to the next entry.
  WalkEnd end = walk_tree(top, WalkOptions{}, [&](const WalkEntry& e) {
    if (!S_ISREG(e.st.st_mode)) {
      return true;
    }
    // Opening by name relative to the directory's descriptor avoids the limit on path length in
    // deep trees. O_NOFOLLOW refuses a symbolic link put there since the entry was examined, and
    // O_NONBLOCK keeps a FIFO from holding up the open.
    int file = openat(e.dir_fd, e.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    std::string reply;
    std::string silence = "the connection broke";
    bool sent = file >= 0 && send_file(sock, file) && read_reply(sock, seconds, &reply, &silence);
    if (file >= 0) {
      close(file);
    }
    std::string what = verdict_of(reply);
    std::string path = dir + "/" + e.rel;
    // The signal is checked again here, so a verdict that arrives together with it is not used.
    if (!sent || caught_signal() != 0) {
      *why = file < 0 ? "cannot read " + path : "clamd did not answer for " + path + " (" + silence + ")";
      verdict = ScanVerdict::failed;
      return false;
    }
    if (ends_with(what, " FOUND")) {
      std::string line = path + ": " + what + "\n";
      ssize_t ignored = write(1, line.data(), line.size());
      (void)ignored;
      // The walk goes on after a find so that further infected files are printed too. A later "OK"
      // leaves this verdict alone, but a later failure replaces it.
      verdict = ScanVerdict::infected;
    } else if (what != "OK") {
      *why = path + ": " + what;
      verdict = ScanVerdict::failed;
      return false;
    }
    return true;
  });
  send_all(sock, std::string("zEND", 5));
  close(sock);
  close(top);
  // Any other end means that part of the tree was not seen, which overrides even a clean verdict.
  // After a stop by the callback, `verdict` and `why` already hold the failure.
  if (end != WalkEnd::done && end != WalkEnd::stopped) {
    *why = "cannot read every directory of " + dir;
    return ScanVerdict::failed;
  }
  return verdict;
}

}  // namespace adapter
