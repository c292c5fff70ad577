/*
 * Sets up a miniature BBS in a temporary directory, runs the built tavrod program on it and lets
 * tests see what it did. The constructor lays out drive C:, keeps the configuration as lines in
 * memory and writes shell scripts in place of the archivers and scanner. Changes to those lines
 * reach the disk only through write_config(), which run() and start() call first. A run in the
 * background is a pair, start() or start_with() and then finish(), with files on drive C: as
 * signals between test and scripts.
 */
#include "tests/e2e/bbs_fixture.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <cstdlib>
#include <cstring>

#include <fstream>

#include "adapters/adapter_run.h"
#include "tests/e2e/tree_digest.h"

namespace e2e {

using testing_support::read_file;
using testing_support::write_file;

// Expects plain LF text: a CRLF already there would come out as CR CR LF.
std::string to_dos(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') {
      out += '\r';
    }
    out += c;
  }
  return out;
}

// Drops a CR only when an LF follows it directly; a lone CR stays, so a test can still see it.
std::string from_dos(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      continue;
    }
    out += text[i];
  }
  return out;
}

// Shell text for a script's body: it creates the signal file, then polls until "go" exists. The
// loop has no limit, so a test that uses it must call let_go().
std::string hold_until_go(const Bbs& bbs, const std::string& signal) {
  return "touch \"" + bbs.at(signal) + "\"\nwhile [ ! -e \"" + bbs.at("go") +
         "\" ]; do sleep 0.02; done\n";
}

// The file stays afterwards, so scripts in later runs on the same BBS no longer stop.
void let_go(const Bbs& bbs) { bbs.put("go", ""); }

std::string one_pixel_gif() {
  return std::string(
      "GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff"
      "\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x4c\x01\x00\x3b",
      34);
}

Bbs::Bbs() {
  root = dir.path + "/c";
  bin = dir.path + "/bin";
  // C:\WORK is named in the configuration below but not made here, so a test can put something
  // else in its place.
  for (const char* d : {"c/UPLOAD", "c/FILES", "c/BAD", "c/INFECTED", "bin"}) {
    testing_support::make_dirs(dir / d);
  }
  config = {
      "UPLOADAREA C:\\UPLOAD\\FILES.BBS",
      "MOVEAREA C:\\FILES\\FILES.BBS",
      "BADARCAREA C:\\BAD\\FILES.BBS",
      "INFECTEDAREA C:\\INFECTED\\FILES.BBS",
      "WORKPATH C:\\WORK",
      "PROCESSMODE MOVE",
      "LOGFILE C:\\TAVROD.LOG",
      "LOGLEVEL VERBOSE",
      "ZIP_UNPACK_UTIL " + bin + "/pkunzip",
      "ZIP_PACK_UTIL " + bin + "/pkzip",
      "SCAN_UTIL " + bin + "/scan",
      "IMAGE_UTIL " + bin + "/img",
  };
  default_programs();
}

std::string Bbs::at(const std::string& relative) const { return root + "/" + relative; }

// Bytes go in unchanged, and the fixed file time keeps results independent of the clock.
void Bbs::put(const std::string& relative, const std::string& bytes) const {
  write_file(at(relative), bytes);
  struct utimbuf times = {807613620, 807613620};  // 5 August 1995, 09:07 UTC
  utime(at(relative).c_str(), &times);
}

void Bbs::put_text(const std::string& relative, const std::string& text) const {
  write_file(at(relative), to_dos(text));
}

std::string Bbs::text(const std::string& relative) const { return from_dos(read_file(at(relative))); }

bool Bbs::exists(const std::string& relative) const {
  return testing_support::file_exists(at(relative));
}

// Gives up after 3000 sleeps of 10 ms, about 30 seconds, and returns false.
bool Bbs::wait_for(const std::string& relative) const {
  for (int i = 0; i < 3000; ++i) {
    if (exists(relative)) {
      return true;
    }
    usleep(10000);
  }
  return false;
}

// The call is logged before the body runs, so an early exit in the body cannot hide it. The log
// lies beside drive C:, not on it.
void Bbs::program(const std::string& name, const std::string& body) const {
  std::string path = bin + "/" + name;
  write_file(path, "#!/bin/sh\necho \"" + name + " $*\" >> \"" + dir.path + "/calls.log\"\n" + body);
  chmod(path.c_str(), 0755);
}

void Bbs::default_programs() const {
  // A PKUNZIP-style wrapper round Debian's unzip: exit 1 is only a warning.
  program("pkunzip",
          "unzip -o -q \"$3\" -d \"$4\"\nrc=$?\n[ $rc -le 1 ] && exit 0\nexit $rc\n");
  // Packs the work directory with Debian's zip, moving the files in.
  program("pkzip", "w=${5%\\*.\\*}\ncd \"$w\" && zip -q -r -m \"$4\" .\n");
  // Infected when any unpacked file's name holds EICAR.
  program("scan", "if find \"$1\" -name '*EICAR*' | grep -q .; then exit 13; fi\nexit 0\n");
  // Images: a file holding BAD is bad; others are 640x480x256.
  program("img",
          "case \"$1\" in\n"
          "GIF|JPG|PCX) if grep -q BAD \"$2\"; then exit 1; fi\n"
          "  printf '640\\r\\n480\\r\\n256\\r\\n' > \"$3\"; exit 0;;\n"
          "*) exit 0;;\nesac\n");
}

// Replaces every line of that key and puts the new one last, so the order of lines can change. An
// empty value leaves the bare key.
void Bbs::set(const std::string& key, const std::string& value) {
  remove(key);
  config.push_back(value.empty() ? key : key + " " + value);
}

void Bbs::remove(const std::string& key) {
  for (auto it = config.begin(); it != config.end();) {
    // The key must be a whole word: removing "LOG" leaves "LOGFILE C:\TAVROD.LOG", where an F
    // follows instead of a blank.
    if (it->compare(0, key.size(), key) == 0 &&
        (it->size() == key.size() || (*it)[key.size()] == ' ')) {
      it = config.erase(it);
    } else {
      ++it;
    }
  }
}

namespace {

std::string config_text(const std::vector<std::string>& lines) {
  std::string cfg;
  for (const std::string& line : lines) {
    cfg += line + "\n";
  }
  return to_dos(cfg);
}

std::vector<std::string> run_env(const Bbs& bbs, const std::vector<std::string>& env) {
  // No adapters: every program is the test's own or Debian's.
  std::vector<std::string> full = {"TAVROD_DRIVES=C=" + bbs.root, "TZ=UTC",
                                   "PATH=" + bbs.bin + ":/usr/bin:/bin",
                                   "TAVROD_LIBEXEC=" + bbs.bin + "/no-adapters"};
  // The caller's entries come last, so in start_with(), which sets them in order, they override
  // those above.
  full.insert(full.end(), env.begin(), env.end());
  return full;
}

}  // namespace

void Bbs::write_config(const std::string& name) const {
  write_file(root + "/" + name, config_text(config));
}

std::vector<std::string> Bbs::environment(const std::vector<std::string>& env) const {
  return run_env(*this, env);
}

testing_support::RunResult Bbs::run(const std::vector<std::string>& args,
                                    const std::vector<std::string>& env) const {
  write_config();
  std::vector<std::string> argv = prefix;
  argv.push_back(testing_support::built_program("tavrod"));
  if (!run_dir.empty()) {
    std::string up;
    // One step up for each part of run_dir: "FILES/A" has two slashes once the last is added,
    // giving "../../TAVROD.CFG".
    for (char c : run_dir + "/") {
      up += c == '/' ? "../" : "";
    }
    argv.push_back(up + "TAVROD.CFG");
  }
  argv.insert(argv.end(), args.begin(), args.end());
  return testing_support::run(argv, run_dir.empty() ? root : at(run_dir), run_env(*this, env));
}

int Bbs::start(const std::vector<std::string>& env) const {
  write_config();
  return start_with({}, env);
}

// Does not write the configuration; a caller that comes here directly does that first.
int Bbs::start_with(const std::vector<std::string>& args, const std::vector<std::string>& env) const {
  std::string tavrod = testing_support::built_program("tavrod");
  std::string out = dir / "out.log";
  std::vector<std::string> full = run_env(*this, env);
  std::vector<std::string> words = prefix;
  words.push_back(tavrod);
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (const std::string& w : words) {
    // These point into the strings of `words`, which must not change until the exec.
    argv.push_back(const_cast<char*>(w.c_str()));
  }
  argv.push_back(nullptr);
  const std::string& program = words[0];
  pid_t pid = fork();
  if (pid == 0) {
    // Appends, so the output of several starts on one BBS collects in out.log.
    int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    dup2(fd, 1);
    dup2(fd, 2);
    int null = open("/dev/null", O_RDONLY);
    dup2(null, 0);
    if (chdir(root.c_str()) != 0) {
      _exit(126);
    }
    // Set before execvp(), which then searches the new PATH for a program named without a slash.
    // putenv() keeps the pointer it gets, hence the copies.
    for (const std::string& e : full) {
      putenv(strdup(e.c_str()));
    }
    execvp(program.c_str(), argv.data());
    // _exit() keeps the child from running the test program's exit handlers; finish() reports 127
    // here, or 126 for the failed chdir.
    _exit(127);
  }
  return pid;
}

// Waits without limit. A death by signal gives 128 plus its number, so SIGKILL gives 137.
int Bbs::finish(int pid) const {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string Bbs::calls() const { return read_file(dir / "calls.log"); }

// Blocks until the lock is free. Close-on-exec keeps programs started meanwhile from inheriting
// the descriptor and holding the lock after the destructor closes it.
HeldLock::HeldLock(const std::string& path)
    : fd(open(path.c_str(), O_RDONLY | O_CLOEXEC)), locked(fd >= 0 && flock(fd, LOCK_EX) == 0) {}

HeldLock::~HeldLock() {
  if (fd >= 0) {
    close(fd);
  }
}

std::vector<std::string> run_and_diff(const Bbs& bbs, std::set<std::string> expected,
                                      const std::vector<std::string>& env,
                                      testing_support::RunResult* result) {
  // Written before the first digest, so that the configuration is not a new file in the second.
  bbs.write_config();
  TreeDigest before = tree_digest(bbs.dir.path);
  *result = bbs.run({}, env);
  // The scripts and run() write these two themselves, so no caller has to list them.
  expected.insert("calls.log");
  expected.insert("c/TAVROD.CFG");
  return tree_changes(before, tree_digest(bbs.dir.path), expected);
}

namespace {

/// Runs an archiver in a fresh directory holding `files` and gives the
/// archive it made there.
std::string archive_with(std::vector<std::string> argv, const std::string& out_name,
                         const std::vector<std::pair<std::string, std::string>>& files) {
  testing_support::TempDir t;
  argv.push_back(t / out_name);
  for (const auto& f : files) {
    write_file(t / f.first, f.second);
    // Relative names, run from that directory, keep the temporary path out of the archive's
    // entries.
    argv.push_back(f.first);
  }
  testing_support::RunResult r = testing_support::run(argv, t.path);
  // Not ASSERT_EQ, which cannot be used in a function that returns a value; the test is marked
  // failed and goes on.
  EXPECT_EQ(0, r.status) << argv[0] << ": " << r.out;
  return read_file(t / out_name);
}

}  // namespace

std::string make_zip(const std::vector<std::pair<std::string, std::string>>& files) {
  return archive_with({"zip", "-q", "-X"}, "out.zip", files);
}

std::string make_arj(const std::vector<std::pair<std::string, std::string>>& files) {
  return archive_with({"arj", "a", "-y"}, "OUT.ARJ", files);
}

std::string make_arj(const std::string& name, const std::string& bytes) {
  return make_arj({{name, bytes}});
}

std::string adapter(const std::string& name) { return adapter_run::adapter(name); }

}  // namespace e2e
