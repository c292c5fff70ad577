// The scanner adapter with ClamAV and a signature database made here for the
// EICAR test file: 0 clean, 13 infected, 2 when nothing could be scanned.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "adapters/adapter_run.h"
#include "tests/support/test_support.h"

namespace {

using adapter_run::Dirs;
using adapter_run::run_adapter;
using testing_support::make_dirs;
using testing_support::read_file;
using testing_support::write_file;

// Put together at run time, so that no scanner takes this source for a virus.
std::string eicar() {
  return std::string("X5O!P%@AP[4\\PZX54(P^)7CC)7}$") + "EICAR-STANDARD-ANTIVIRUS-" + "TEST-FILE!$H+H*";
}

std::string hex(const std::string& text) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : text) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// A stand-in for clamscan that runs `script`, then prints clamscan's summary
// (which the scanner leaves out) with a count of signatures.
void fake_clamscan(const std::string& path, const std::string& script) {
  write_file(path, "#!/bin/sh\n" + script +
                       "printf '\\n----------- SCAN SUMMARY -----------\\nKnown viruses: 1\\nScanned files: 1\\n'\n");
  testing_support::set_mode(path, 0755);
}

const std::vector<std::string> k_scan = {"/SUB", "/NOMEM", "/NOBREAK", "/NOEXPIRE", "/NOPAUSE"};
const std::vector<std::string> k_scan2 = {"/SUB", "/NOMEM", "/NOBREAK", "/NOEMS"};

class Scan : public ::testing::Test {
 protected:
  void SetUp() override {
    make_dirs(db_dir);
    // A body signature of any file type (0) at any offset (*).
    write_file(db_dir + "/eicar.ndb", "Tavrod.Test.Eicar:0:*:" + hex("EICAR-STANDARD-ANTIVIRUS-TEST-FILE") + "\n");
    make_dirs(d.work + "SUB/DEEPER");
    write_file(d.work + "README.TXT", "clean\n");
  }
  testing_support::RunResult scan(const std::vector<std::string>& env,
                                  const std::vector<std::string>& switches = k_scan) {
    std::vector<std::string> args = {d.work};
    args.insert(args.end(), switches.begin(), switches.end());
    return run_adapter("scan", args, env);
  }
  void infect() { write_file(d.work + "SUB/DEEPER/EICAR.COM", eicar()); }
  // clamscan's own default stops at 15 directory levels; Tavrod takes work
  // directories up to 256.
  void infect_deep(int depth) {
    std::string dir = d.work + "DEEP";
    for (int i = 0; i < depth; ++i) {
      dir += "/d";
    }
    make_dirs(dir);
    write_file(dir + "/EICAR.COM", eicar());
  }

  Dirs d;
  std::string db_dir = d.tmp / "db";
  std::string db_env = "TAVROD_CLAMAV_DB=" + db_dir + "/eicar.ndb";
};

TEST_F(Scan, CleanInfectedAndBothCommandLines) {
  for (const auto& switches : {k_scan, k_scan2}) {
    EXPECT_EQ(0, scan({db_env}, switches).status);
  }
  infect();
  for (const auto& switches : {k_scan, k_scan2}) {
    auto r = scan({db_env}, switches);
    EXPECT_EQ(13, r.status) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("EICAR.COM: Tavrod.Test.Eicar.UNOFFICIAL FOUND")) << r.out;
    EXPECT_FALSE(testing_support::contains(r.out, "SCAN SUMMARY")) << r.out;
  }
  // A directory of databases works as well as one file.
  EXPECT_EQ(13, scan({"TAVROD_CLAMAV_DB=" + db_dir}).status);
}

TEST_F(Scan, NoUsableDatabaseIsAnErrorNeverClean) {
  make_dirs(d.tmp / "empty-dir");
  write_file(d.tmp / "empty.ndb", "");
  const std::vector<std::pair<std::string, std::string>> cases = {
      {d.tmp / "missing.ndb", "scan: no signature database at " + (d.tmp / "missing.ndb") + "\n"},
      {d.tmp / "empty.ndb", "scan: no signature database at " + (d.tmp / "empty.ndb") + "\n"},
      {d.tmp / "empty-dir", "scan: the signature database " + (d.tmp / "empty-dir") + " is empty\n"},
  };
  for (const auto& [db, message] : cases) {
    SCOPED_TRACE(db);
    auto r = scan({"TAVROD_CLAMAV_DB=" + db});
    EXPECT_EQ(2, r.status);
    EXPECT_EQ(message, r.out);
  }
}

// A database that clamscan reads without loading a signature from it (it
// skips what it does not know) makes every upload clean: a failed scan.
TEST_F(Scan, ADatabaseThatLoadsNoSignatureIsAFailedScan) {
  infect();
  write_file(d.tmp / "comment.ndb", "# Tavrod.Test.Nothing\n");
  write_file(d.tmp / "eicar.conf", read_file(db_dir + "/eicar.ndb"));
  make_dirs(d.tmp / "cfg-only");
  write_file(d.tmp / "cfg-only/local.cfg", "DOCUMENT 0\n");
  for (const std::string& db : {d.tmp / "comment.ndb", d.tmp / "eicar.conf", d.tmp / "cfg-only"}) {
    SCOPED_TRACE(db);
    auto r = scan({"TAVROD_CLAMAV_DB=" + db});
    EXPECT_EQ(2, r.status) << r.out;
    EXPECT_TRUE(testing_support::contains(
        r.out, "scan: the signature database loads no signature (clamscan: Known viruses: 0)\n")) << r.out;
    EXPECT_FALSE(testing_support::contains(r.out, "SCAN SUMMARY")) << r.out;
  }
}

TEST_F(Scan, MissingDirectoryOrScannerOrBadCommandLine) {
  auto r = run_adapter("scan", {d.tmp / "nowhere/", "/SUB"}, {db_env});
  EXPECT_EQ(2, r.status);
  EXPECT_EQ("scan: no directory " + (d.tmp / "nowhere") + " to scan\n", r.out);

  make_dirs(d.tmp / "no-tools");
  r = scan({db_env, "TAVROD_TOOL_PATH=" + (d.tmp / "no-tools")});
  EXPECT_EQ(127, r.status);
  EXPECT_EQ("scan: clamscan is not installed (searched " + (d.tmp / "no-tools") + ")\n", r.out);

  r = run_adapter("scan", {d.work, "/REPAIR"}, {db_env});
  EXPECT_EQ(2, r.status);
}

// An unreadable directory is not a clean one (only testable without root).
TEST_F(Scan, UnreadableDirectoryCannotBeScanned) {
  if (geteuid() == 0) {
    GTEST_SKIP() << "root reads every directory";
  }
  write_file(d.work + "SUB/DEEPER/HIDDEN.TXT", "x\n");
  testing_support::set_mode(d.work + "SUB/DEEPER", 0);
  auto r = scan({db_env});
  testing_support::set_mode(d.work + "SUB/DEEPER", 0755);
  EXPECT_EQ(2, r.status) << r.out;
}

// A clamd of its own: a temporary configuration with its socket and the test
// database, in the foreground, ended by the test.
class Clamd : public Scan {
 protected:
  void SetUp() override {
    Scan::SetUp();
    if (!adapter_run::have_program("clamd") && access("/usr/sbin/clamd", X_OK) != 0) {
      GTEST_SKIP() << "clamd is not installed";
    }
    std::string conf = d.tmp / "clamd.conf";
    write_file(conf, "LocalSocket " + socket + "\nDatabaseDirectory " + db_dir +
                         "\nForeground yes\nTemporaryDirectory " + d.tmp.path + "\n");
    pid = fork();
    if (pid == 0) {
      int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
      execl("/usr/sbin/clamd", "clamd", "-c", conf.c_str(), static_cast<char*>(nullptr));
      execlp("clamd", "clamd", "-c", conf.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    // clamd loads the database before it listens; wait for the socket, for
    // clamd to give up, or (a guard, not a speed goal) for ten minutes.
    struct stat st;
    for (int tries = 0; stat(socket.c_str(), &st) != 0; ++tries) {
      if (waitpid(pid, nullptr, WNOHANG) == pid) {
        pid = -1;
        FAIL() << "clamd did not start";
      }
      if (tries == 6000) {
        FAIL() << "clamd did not open its socket";
      }
      usleep(100 * 1000);
    }
  }
  void TearDown() override {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  }
  std::string socket = d.tmp / "clamd.sock";
  pid_t pid = -1;
};

TEST_F(Clamd, CleanAndInfectedThroughTheDaemon) {
  std::string env = "TAVROD_CLAMD_SOCKET=" + socket;
  auto r = scan({env});
  EXPECT_EQ(0, r.status) << r.out;
  infect();
  r = scan({env});
  EXPECT_EQ(13, r.status) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("EICAR.COM: Tavrod.Test.Eicar.UNOFFICIAL FOUND")) << r.out;
}

TEST_F(Scan, AVirusAtAnyDepthIsFound) {
  for (int depth : {16, 300}) {
    SCOPED_TRACE(depth);
    infect_deep(depth);
    auto r = scan({db_env});
    EXPECT_EQ(13, r.status) << r.out.substr(0, 2000);
    EXPECT_NE(std::string::npos, r.out.find("/d/EICAR.COM: Tavrod.Test.Eicar.UNOFFICIAL FOUND"));
    testing_support::run({"rm", "-rf", d.work + "DEEP"});
  }
}

TEST_F(Clamd, AVirusAtAnyDepthIsFound) {
  infect_deep(300);
  auto r = scan({"TAVROD_CLAMD_SOCKET=" + socket});
  EXPECT_EQ(13, r.status) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("/d/EICAR.COM: Tavrod.Test.Eicar.UNOFFICIAL FOUND")) << r.out;
}

// Without TAVROD_CLAMD_SOCKET, the socket that clamd's configuration names;
// no clamscan is needed then (the tool path has none).
TEST_F(Clamd, TheSocketOfClamdsConfigurationIsUsed) {
  write_file(d.tmp / "sysop-clamd.conf", "# clamd.conf\nLocalSocket " + socket + "\nFixStaleSocket true\n");
  make_dirs(d.tmp / "no-tools");
  const std::vector<std::string> env = {"TAVROD_CLAMD_CONF=" + (d.tmp / "sysop-clamd.conf"),
                                        "TAVROD_TOOL_PATH=" + (d.tmp / "no-tools")};
  EXPECT_EQ(0, scan(env).status);
  infect();
  auto r = scan(env);
  EXPECT_EQ(13, r.status) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("EICAR.COM: Tavrod.Test.Eicar.UNOFFICIAL FOUND")) << r.out;
}

// A configured socket that nobody listens on (clamd stopped) leaves clamscan
// to do the work; a stand-in says that it was called.
TEST_F(Scan, WithoutAClamdListeningClamscanScans) {
  write_file(d.tmp / "sysop-clamd.conf", "LocalSocket " + (d.tmp / "gone.sock") + "\n");
  make_dirs(d.tmp / "fake");
  fake_clamscan(d.tmp / "fake/clamscan", "echo clamscan was called\n");
  auto r = scan({"TAVROD_CLAMD_CONF=" + (d.tmp / "sysop-clamd.conf"), "TAVROD_TOOL_PATH=" + (d.tmp / "fake")});
  EXPECT_EQ(0, r.status);
  EXPECT_EQ("clamscan was called\n", r.out);
}

// A socket that takes connections and never answers: a hung clamd.
struct HungClamd {
  explicit HungClamd(const std::string& path) {
    sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    path.copy(addr.sun_path, sizeof addr.sun_path - 1);
    fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    listening = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && listen(fd, 16) == 0;
  }
  ~HungClamd() { close(fd); }
  int fd;
  bool listening;
};

// A clamd.conf whose socket is a hung clamd's, and a directory for a
// stand-in clamscan.
class HungClamdScan : public Scan {
 protected:
  void SetUp() override {
    Scan::SetUp();
    ASSERT_TRUE(hung.listening);
    write_file(conf, "LocalSocket " + sock + "\n");
    make_dirs(d.tmp / "fake");
  }
  std::string sock = d.tmp / "hung.sock";
  HungClamd hung{sock};
  std::string conf = d.tmp / "sysop-clamd.conf";
  std::string tools = "TAVROD_TOOL_PATH=" + (d.tmp / "fake");
};

// Each answer of clamd's has a time limit: a hung clamd costs a failed scan
// or, behind clamd.conf, ten seconds and a line before clamscan takes over.
// `timeout` only guards the test against a scanner that waits for ever.
TEST_F(HungClamdScan, AClamdThatDoesNotAnswer) {
  fake_clamscan(d.tmp / "fake/clamscan", "echo clamscan was called\n");
  const std::vector<std::string> scan_argv = {"timeout", "-s", "KILL", "60", adapter_run::adapter("scan"), d.work,
                                              "/SUB"};
  auto r = testing_support::run(scan_argv, "", {"TAVROD_CLAMD_CONF=" + conf, tools});
  EXPECT_EQ(0, r.status);
  EXPECT_EQ("scan: clamd at " + sock + " does not answer (no answer within 10 s); scanning with clamscan\n"
            "clamscan was called\n", r.out);

  r = testing_support::run(scan_argv, "", {"TAVROD_CLAMD_SOCKET=" + sock, "TAVROD_CLAMD_TIMEOUT=1"});
  EXPECT_EQ(2, r.status);
  EXPECT_EQ("scan: could not scan: clamd did not answer for " + d.work + "README.TXT (no answer within 1 s)\n",
            r.out);

  r = testing_support::run(scan_argv, "", {"TAVROD_CLAMD_SOCKET=" + sock, "TAVROD_CLAMD_TIMEOUT=soon"});
  EXPECT_EQ(2, r.status);
  EXPECT_EQ("scan: TAVROD_CLAMD_TIMEOUT must be a number of seconds: soon\n", r.out);
}

// Runs the scanner with `env` and sends it SIGTERM after half a second.
testing_support::RunResult scan_stopped(const std::vector<std::string>& args, const std::vector<std::string>& env,
                                        const std::string& out_file) {
  pid_t pid = fork();
  if (pid == 0) {
    for (const std::string& e : env) {
      putenv(const_cast<char*>(e.c_str()));
    }
    int out = open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, 1);
    dup2(out, 2);
    std::string scan = adapter_run::adapter("scan");
    std::vector<char*> argv = {const_cast<char*>(scan.c_str())};
    for (const std::string& a : args) {
      argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  usleep(500 * 1000);
  kill(pid, SIGTERM);
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  testing_support::RunResult r;
  r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  r.out = testing_support::read_file(out_file);
  return r;
}

// Stopped while it waits for clamd or clamscan, the scanner stops: no
// clamscan after a clamd, no verdict, the status of the signal.
TEST_F(HungClamdScan, ASignalStopsTheScan) {
  fake_clamscan(d.tmp / "fake/clamscan", "touch \"$0.called\"\nexec sleep 30\n");
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"clamd of clamd.conf", {"TAVROD_CLAMD_CONF=" + conf, tools}},
      {"TAVROD_CLAMD_SOCKET", {"TAVROD_CLAMD_SOCKET=" + sock, tools}},
      {"clamscan", {"TAVROD_CLAMD_CONF=" + (d.tmp / "none.conf"), tools}},
  };
  for (const auto& [what, env] : cases) {
    SCOPED_TRACE(what);
    auto r = scan_stopped({d.work, "/SUB"}, env, d.tmp / "out");
    EXPECT_EQ(128 + SIGTERM, r.status);
    EXPECT_EQ("", r.out);
    EXPECT_EQ(what == "clamscan", testing_support::file_exists(d.tmp / "fake/clamscan.called"));
    testing_support::run({"rm", "-f", d.tmp / "fake/clamscan.called"});
  }
}

// A clamd that cannot be reached is said with the reason.
TEST_F(Scan, AClamdThatCannotBeReachedSaysWhy) {
  std::string refused = d.tmp / "refused.sock";
  { HungClamd gone(refused); }  // its socket file stays, nobody listens
  std::string closed = d.tmp / "closed.sock";
  HungClamd hung(closed);
  testing_support::set_mode(closed, 0600);
  testing_support::set_mode(d.tmp.path, 0755);
  auto r = scan({"TAVROD_CLAMD_SOCKET=" + refused});
  EXPECT_EQ(2, r.status);
  EXPECT_EQ("scan: could not scan: cannot reach clamd at " + refused + ": Connection refused\n", r.out);
  if (geteuid() != 0) {
    GTEST_SKIP() << "needs root to run the scanner as another user";
  }
  // A copy beside the test's files: that user may not reach the build tree.
  r = testing_support::run({"setpriv", "--reuid=64123", "--regid=64123", "--clear-groups",
                            testing_support::copy_for_any_user(adapter_run::adapter("scan"), d.tmp / "bin"),
                            d.work, "/SUB"},
                           "", {"TAVROD_CLAMD_SOCKET=" + closed});
  EXPECT_EQ(2, r.status);
  EXPECT_EQ("scan: could not scan: cannot reach clamd at " + closed + ": Permission denied\n", r.out);
}

TEST_F(Scan, SocketThatIsNoSocketIsAnError) {
  auto r = scan({"TAVROD_CLAMD_SOCKET=" + (d.tmp / "none.sock")});
  EXPECT_EQ(2, r.status);
  EXPECT_EQ("scan: no clamd socket at " + (d.tmp / "none.sock") + "\n", r.out);
}

}  // namespace
