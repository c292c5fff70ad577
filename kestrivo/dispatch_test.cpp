// The built program, run as tavrod runs it.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>

#include "kestrivo/testing/file_safety.h"
#include "kestrivo/testing/gif_builder.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::built_program;
using testing_support::file_exists;
using testing_support::make_dirs;
using testing_support::read_file;
using testing_support::RunResult;
using testing_support::TempDir;
using testing_support::write_file;
namespace kt = kestrivo_testing;

const std::string k_banner =
    "Tavrod Image Utility, Version v1.30\n"
    "Tests GIF, JPG and PCX uploads and edits GIF comments for Tavrod\n\n";
const std::string k_usage =
    "This module is for use with the Tavrod package, and cannot be run\n"
    "in stand-alone mode.\n";

RunResult kestrivo(const TempDir& t, std::vector<std::string> args) {
  args.insert(args.begin(), built_program("kestrivo"));
  return testing_support::run(args, t.path);
}

const std::string k_gif = kt::gif_header("89a", 320, 200, 0x82) + kt::comment("by me") +
                          kt::image(320, 200, 0, kt::pattern(900)) + "\x3B";

TEST(Dispatch, WrongArgumentCountGivesOnlyTheUsageLines) {
  TempDir t;
  for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
           {}, {"GIF"}, {"GIF", "a.gif"}, {"GIF", "a.gif", "IMGTEST.$$$", "more"}}) {
    RunResult r = kestrivo(t, args);
    EXPECT_EQ(5, r.status);
    EXPECT_EQ(k_usage, r.out);
  }
}

TEST(Dispatch, UnknownCommandGivesBannerAndUsage) {
  TempDir t;
  RunResult r = kestrivo(t, {"BMP", "a.bmp", "IMGTEST.$$$"});
  EXPECT_EQ(5, r.status);
  EXPECT_EQ(k_banner + k_usage, r.out);
}

TEST(Dispatch, PassedTestsWriteTheResultFileAsDosText) {
  TempDir t;
  write_file(t / "a.gif", k_gif);
  write_file(t / "a.jpg", "");
  std::string pcx(128, '\0');
  pcx[3] = 8;
  pcx[8] = static_cast<char>(0x7F);  // Xmax 639
  pcx[9] = 2;
  pcx[10] = static_cast<char>(0xDF);  // Ymax 479
  pcx[11] = 1;
  pcx[65] = 1;
  write_file(t / "a.pcx", pcx);
  struct Case {
    std::vector<std::string> args;
    std::string out;
    std::string result;
  } cases[] = {
      {{"gif", "a.gif", "IMGTEST.$$$"},
       "Processing GIF: a.gif\nResolution    : 320x200x8\nImage Test Passed.\n", "320\r\n200\r\n8\r\n"},
      {{"Gif", "a.gif", "IMGTEST.$$$"},
       "Processing GIF: a.gif\nResolution    : 320x200x8\nImage Test Passed.\n", "320\r\n200\r\n8\r\n"},
      {{"jPg", "a.jpg", "IMGTEST.$$$"}, "Processing JPG: a.jpg\nImage Test Passed.\n", "0\r\n0\r\n0\r\n"},
      {{"PCX", "a.pcx", "IMGTEST.$$$"},
       "Processing PCX: a.pcx\nResolution    : 640x480x256\nImage Test Passed.\n", "640\r\n480\r\n256\r\n"},
  };
  for (const Case& c : cases) {
    write_file(t / "IMGTEST.$$$", "a longer old result that must go entirely\r\n");
    RunResult r = kestrivo(t, c.args);
    EXPECT_EQ(0, r.status) << c.args[0];
    EXPECT_EQ(k_banner + c.out, r.out);
    EXPECT_EQ(c.result, read_file(t / "IMGTEST.$$$"));
  }
  // A result file that cannot be written does not fail the test.
  unlink((t / "IMGTEST.$$$").c_str());
  testing_support::make_dirs(t / "IMGTEST.$$$");
  EXPECT_EQ(0, kestrivo(t, {"GIF", "a.gif", "IMGTEST.$$$"}).status);
}

// The result file is written only where it is a regular file of one name
// or nothing: a link, a FIFO, a device or a file with another name there is
// left alone, and the test passes as with any result file that cannot be
// written.
TEST(Dispatch, ResultFileGoesOnlyIntoAPlainFile) {
  for (uid_t uid : kt::test_users()) {
    for (const kt::Obstacle& o : kt::obstacles()) {
      if (o.plain_file) {
        continue;  // written, as it should be: the test above
      }
      TempDir t;
      make_dirs(t / "run");
      write_file(t / "run/a.gif", k_gif);
      write_file(t / "outside.txt", "sentinel");
      o.make(t / "run/IMGTEST.$$$", t / "outside.txt");
      // The other user may not reach the build tree (a clone in a private
      // directory): the program runs from a copy in the tree it is given.
      const std::string program = t / "kestrivo";
      testing_support::run({"cp", built_program("kestrivo"), program});
      kt::give_tree(t.path, uid);
      const std::string before = kt::tree_record(t.path);
      // A reader on the FIFO: a write into it would arrive here.
      struct stat st;
      bool fifo = lstat((t / "run/IMGTEST.$$$").c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
      int reader = fifo ? open((t / "run/IMGTEST.$$$").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
      RunResult r = kt::run_as(uid, [&] {
        if (chdir((t / "run").c_str()) != 0) {
          return 126;
        }
        execl(program.c_str(), program.c_str(), "GIF", "a.gif", "IMGTEST.$$$", static_cast<char*>(nullptr));
        return 127;
      });
      EXPECT_EQ(0, r.status) << o.what << " " << uid;
      EXPECT_EQ(k_banner + "Processing GIF: a.gif\nResolution    : 320x200x8\nImage Test Passed.\n", r.out)
          << o.what;
      EXPECT_EQ(before, kt::tree_record(t.path)) << o.what << " " << uid;
      if (reader >= 0) {
        char byte;
        EXPECT_GE(0, read(reader, &byte, 1)) << o.what;
        close(reader);
      }
    }
  }
}

TEST(Dispatch, FailedTestsLeaveTheResultFileAlone) {
  TempDir t;
  write_file(t / "bad.gif", k_gif.substr(0, 100));
  ASSERT_EQ(0, mkfifo((t / "fifo.gif").c_str(), 0600));
  struct Case {
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {{"GIF", "bad.gif", "IMGTEST.$$$"}, 1},
      {{"GIF", "missing.gif", "IMGTEST.$$$"}, 2},
      {{"GIF", "fifo.gif", "IMGTEST.$$$"}, 2},
      {{"PCX", "missing.pcx", "IMGTEST.$$$"}, 2},
      {{"JPG", "missing.jpg", "IMGTEST.$$$"}, 1},
  };
  for (const Case& c : cases) {
    RunResult r = kestrivo(t, c.args);
    EXPECT_EQ(c.status, r.status) << c.args[1];
    EXPECT_EQ(k_banner + "Processing " + c.args[0] + ": " + c.args[1] + "\nImage Test Failed.\n", r.out);
    EXPECT_FALSE(file_exists(t / "IMGTEST.$$$"));
  }
  write_file(t / "IMGTEST.$$$", "1\r\n2\r\n3\r\n");
  EXPECT_EQ(1, kestrivo(t, {"GIF", "bad.gif", "IMGTEST.$$$"}).status);
  EXPECT_EQ("1\r\n2\r\n3\r\n", read_file(t / "IMGTEST.$$$"));
}

TEST(Dispatch, CommentCommands) {
  TempDir t;
  write_file(t / "a.gif", k_gif);
  write_file(t / "c.txt", "stamped");
  RunResult added = kestrivo(t, {"addgifcmt", "a.gif", "c.txt"});
  EXPECT_EQ(0, added.status);
  EXPECT_EQ(k_banner + "Processing GIF: a.gif\nComment Added.\n", added.out);
  // The third argument of the removal is not even looked at.
  RunResult removed = kestrivo(t, {"DelGifCmt", "a.gif", "/no/such/file"});
  EXPECT_EQ(0, removed.status);
  EXPECT_EQ(k_banner + "Processing GIF: a.gif\nComment Removed.\n", removed.out);
  EXPECT_EQ(kt::gif_header("89a", 320, 200, 0x82) + kt::image(320, 200, 0, kt::pattern(900)) + "\x3B",
            read_file(t / "a.gif"));

  write_file(t / "text.gif", "Not a picture");
  RunResult not_gif = kestrivo(t, {"ADDGIFCMT", "text.gif", "c.txt"});
  EXPECT_EQ(1, not_gif.status);
  EXPECT_EQ(k_banner + "Processing GIF: text.gif\nError: text.gif is not a GIF file.\n" +
                "Unable to Add Comment.\n",
            not_gif.out);
  ASSERT_EQ(0, mkfifo((t / "fifo.gif").c_str(), 0600));
  RunResult fifo = kestrivo(t, {"DELGIFCMT", "fifo.gif", "-"});
  EXPECT_EQ(1, fifo.status);
  EXPECT_EQ(k_banner + "Processing GIF: fifo.gif\nError: Cannot open fifo.gif\nUnable to Remove Comment.\n",
            fifo.out);
}

TEST(Dispatch, FullDiskKeepsTheGif) {
  TempDir t;
  std::string gif = kt::gif_header("89a", 8, 8, 0x80) + kt::comment("c") +
                    kt::image(8, 8, 0, kt::pattern(1 << 20)) + "\x3B";
  write_file(t / "a.gif", gif);
  write_file(t / "c.txt", "stamp");
  // A file size limit makes the writes of the copy fail as a full disk does.
  for (const char* command : {"DELGIFCMT", "ADDGIFCMT"}) {
    RunResult r = testing_support::run(
        {"bash", "-c", "ulimit -f 64 && exec \"$0\" \"$@\"", built_program("kestrivo"), command, "a.gif",
         "c.txt"},
        t.path);
    EXPECT_EQ(1, r.status) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("Error: Write Error\nUnable to")) << r.out;
    EXPECT_EQ(gif, read_file(t / "a.gif"));
    EXPECT_FALSE(file_exists(t / "KESTRIVO.$$$"));
  }
}

// Starts the built program in `t` with its standard output on `out_fd`,
// without waiting for it.
pid_t spawn_kestrivo(const TempDir& t, const std::vector<std::string>& args, int out_fd) {
  std::vector<std::string> argv = {built_program("kestrivo")};
  argv.insert(argv.end(), args.begin(), args.end());
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out_fd, 1);
    signal(SIGPIPE, SIG_DFL);
    if (chdir(t.path.c_str()) != 0) {
      _exit(126);
    }
    std::vector<char*> c_args;
    for (const std::string& a : argv) {
      c_args.push_back(const_cast<char*>(a.c_str()));
    }
    c_args.push_back(nullptr);
    execv(c_args[0], c_args.data());
    _exit(127);
  }
  return pid;
}

// Starts kestrivo with its output into a pipe that nobody reads, so that
// it stops in the middle of a copy that reports much bad data.
pid_t start_stalled(const TempDir& t, const std::vector<std::string>& args, int* read_end) {
  int fds[2];
  if (pipe(fds) != 0) {
    return -1;
  }
  fcntl(fds[0], F_SETFD, FD_CLOEXEC);
  pid_t pid = spawn_kestrivo(t, args, fds[1]);
  close(fds[1]);
  *read_end = fds[0];
  return pid;
}

// A GIF whose copy reports so much bad data that the edit stalls on a pipe.
std::string stalling_gif() {
  std::string gif = kt::gif_header("89a", 8, 8, 0);
  for (int i = 0; i < 20000; ++i) {
    gif += "X" + kt::extension(0xFF, "");
  }
  return gif + "\x3B";
}

// Starts DELGIFCMT on a.gif and returns once its copy has begun; -1 when it
// ended before.
pid_t stall_in_copy(const TempDir& t, const std::string& gif, int* read_end) {
  write_file(t / "a.gif", gif);
  pid_t pid = start_stalled(t, {"DELGIFCMT", "a.gif", "-"}, read_end);
  int status = 0;
  while (pid > 0 && !file_exists(t / "KESTRIVO.$$$")) {
    if (waitpid(pid, &status, WNOHANG) != 0) {
      return -1;
    }
    usleep(1000);
  }
  return pid;
}

TEST(Dispatch, StoppedEditLeavesNoTemporaryFile) {
  TempDir t;
  const std::string gif = stalling_gif();
  for (int sig : {SIGTERM, SIGPIPE}) {
    int read_end = -1;
    pid_t pid = stall_in_copy(t, gif, &read_end);
    ASSERT_GT(pid, 0) << "ended before its copy began";
    if (sig == SIGPIPE) {
      close(read_end);  // its next write then raises the signal
    } else {
      kill(pid, sig);
    }
    int status = 0;
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    if (sig != SIGPIPE) {
      close(read_end);
    }
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
    EXPECT_FALSE(file_exists(t / "KESTRIVO.$$$"));
    EXPECT_EQ(gif, read_file(t / "a.gif"));
  }
}

TEST(Dispatch, CopyOfAnEditKilledOutrightIsNeverTakenOver) {
  TempDir t;
  const std::string gif = stalling_gif();
  int read_end = -1;
  pid_t pid = stall_in_copy(t, gif, &read_end);
  ASSERT_GT(pid, 0) << "ended before its copy began";
  // No handler runs for SIGKILL: the copy stays. Only tavrod, whose record
  // shows that it started that edit, may remove it.
  kill(pid, SIGKILL);
  ASSERT_EQ(pid, waitpid(pid, nullptr, 0));
  close(read_end);
  ASSERT_TRUE(file_exists(t / "KESTRIVO.$$$"));
  const std::string left = read_file(t / "KESTRIVO.$$$");
  EXPECT_EQ(gif, read_file(t / "a.gif"));
  write_file(t / "b.gif", k_gif);
  RunResult r = kestrivo(t, {"DELGIFCMT", "b.gif", "-"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ(k_banner + "Processing GIF: b.gif\nError: Unable to open temporary file.\nUnable to Remove Comment.\n",
            r.out);
  EXPECT_EQ(k_gif, read_file(t / "b.gif"));
  EXPECT_EQ(left, read_file(t / "KESTRIVO.$$$"));
}

// Peak memory of a run, so that a large GIF is seen to be streamed.
long peak_kib(const TempDir& t, const std::vector<std::string>& args, int* status) {
  int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  pid_t pid = spawn_kestrivo(t, args, null);
  close(null);
  struct rusage usage = {};
  int raw = 0;
  wait4(pid, &raw, 0, &usage);
  *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  return usage.ru_maxrss;
}

TEST(Dispatch, LargeGifIsStreamed) {
  TempDir t;
  const size_t mib = 1 << 20;
  {
    // Written piece by piece: the peak memory of a child counts the
    // parent's at the fork.
    std::ofstream out(t / "big.gif", std::ios::binary);
    out << kt::gif_header("89a", 4000, 4000, 0xF7);
    const std::string image = kt::image(4000, 4000, 0, kt::pattern(mib));
    const std::string comment = kt::comment(kt::pattern(5000));
    for (int i = 0; i < 64; ++i) {
      out << comment << image;
    }
    out << "\x3B";
  }
  int status = -1;
  long test_kib = peak_kib(t, {"GIF", "big.gif", "IMGTEST.$$$"}, &status);
  EXPECT_EQ(0, status);
  long edit_kib = peak_kib(t, {"DELGIFCMT", "big.gif", "-"}, &status);
  EXPECT_EQ(0, status);
  struct stat st;
  ASSERT_EQ(0, stat((t / "big.gif").c_str(), &st));
  EXPECT_EQ(64 * (mib + mib / 255 + 1 + 12), static_cast<size_t>(st.st_size) - 13 - 768 - 1);
#if !defined(__SANITIZE_ADDRESS__)
  EXPECT_LT(test_kib, 16 * 1024);
  EXPECT_LT(edit_kib, 16 * 1024);
#else
  (void)test_kib;
  (void)edit_kib;
#endif
}

}  // namespace
