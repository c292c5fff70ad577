// Faults of the machine around tavrod: a full or read-only work directory,
// destination area or current directory, and a work directory that vanishes.
// A full disk is a small tmpfs in a mount namespace of this test process;
// where mounting is refused (no privilege, a container) the file size limit
// (RLIMIT_FSIZE, through prlimit) stands in for it. Each fault must give a
// log line, keep or file every upload, leave the upload list old or new and
// whole, and an exit status that says what happened.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "adapters/archive_fixtures.h"
#include "tests/e2e/bbs_fixture.h"
#include "tests/e2e/real_tools.h"

namespace {

using e2e::Bbs;
using testing_support::contains;
using testing_support::read_file;
using testing_support::write_file;
using Lines = std::vector<std::string>;

/// Mounts of this test process only: it enters a mount namespace of its own
/// once, so that a mount left by a failed test goes with the process.
class Mounts {
 public:
  /// False (with the reason) where this process may not mount.
  static bool available(std::string* why) {
    static std::string reason = enter_namespace();
    *why = reason;
    return reason.empty();
  }
  ~Mounts() {
    for (auto it = points_.rbegin(); it != points_.rend(); ++it) {
      umount2(it->c_str(), MNT_DETACH);
    }
  }
  bool tmpfs(const std::string& dir, const std::string& size) {
    return add(dir, mount("tmpfs", dir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                          ("size=" + size + ",mode=0777").c_str()));
  }
  /// A tmpfs made here takes writes again.
  static bool writable(const std::string& dir) {
    return mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_NOSUID | MS_NODEV, "mode=0777") == 0;
  }
  /// A tmpfs made here gets another size.
  static bool resize(const std::string& dir, const std::string& size) {
    return mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_NOSUID | MS_NODEV,
                 ("size=" + size + ",mode=0777").c_str()) == 0;
  }
  bool read_only(const std::string& dir) {
    return add(dir, mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr)) &&
           mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
  }

 private:
  static std::string enter_namespace() {
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      std::string reason = strerror(errno);
      std::cout << "[   NOTE   ] mounting refused (" << reason
                << "): the file size limit stands in for a full disk, no write permission for a read-only one\n";
      return reason;
    }
    return "";
  }
  bool add(const std::string& dir, int result) {
    if (result != 0) {
      return false;
    }
    points_.push_back(dir);
    return true;
  }
  std::vector<std::string> points_;
};

/// Skips the test where this process may not mount.
#define SKIP_WITHOUT_MOUNTS()                        \
  do {                                               \
    std::string why_;                                \
    if (!Mounts::available(&why_)) {                 \
      GTEST_SKIP() << "no mounts here: " << why_;    \
    }                                                \
  } while (0)

/// How a test fills a disk: a tmpfs of the given size, or the file size
/// limit of the whole run.
enum class Full { Tmpfs, SizeLimit };

std::vector<Full> full_disk_modes() {
  std::string why;
  if (Mounts::available(&why)) {
    return {Full::Tmpfs, Full::SizeLimit};
  }
  return {Full::SizeLimit};
}

const char* name_of(Full mode) { return mode == Full::Tmpfs ? "tmpfs" : "file size limit"; }

/// A BBS run by the real tools, with the mounts of one test.
struct FaultBbs {
  FaultBbs() { env = e2e::use_real_tools(&bbs); }

  /// Makes `dir` (below the drive) a full disk of `bytes`, or limits every
  /// file of the run to `bytes`.
  bool fill(Full mode, const std::string& dir, long bytes) {
    testing_support::make_dirs(bbs.at(dir));
    if (mode == Full::Tmpfs) {
      return mounts.tmpfs(bbs.at(dir), std::to_string(bytes));
    }
    bbs.prefix = {"prlimit", "--fsize=" + std::to_string(bytes), "--"};
    return true;
  }

  /// Makes `dir` and what it holds read-only: a read-only bind mount, or
  /// no write permission for a user who is not root. False when neither
  /// works.
  bool make_read_only(const std::string& dir) {
    std::string why;
    if (Mounts::available(&why)) {
      return mounts.read_only(bbs.at(dir));
    }
    if (geteuid() == 0) {
      return false;
    }
    return testing_support::run({"chmod", "-R", "a-w", bbs.at(dir)}).status == 0;
  }

  /// Write permission back, so that the test can look and clean up.
  void writable_again(const std::string& dir) {
    testing_support::run({"chmod", "-R", "u+w", bbs.at(dir)});
  }

  testing_support::RunResult run() { return bbs.run({}, env); }

  Bbs bbs;
  Mounts mounts;  // after the BBS: unmounted before its directory goes
  std::vector<std::string> env;
};

const std::string& good_zip() {
  static const std::string zip = e2e::make_zip({{"README.TXT", "a good upload\n"}});
  return zip;
}

/// Random bytes, so that no packer makes them smaller.
std::string noise(size_t n) {
  std::string s(n, '\0');
  uint32_t x = 2463534242u;
  for (char& c : s) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x);
  }
  return s;
}

/// A list of comment lines of about `bytes` bytes.
std::string comment_lines(size_t bytes) {
  std::string text;
  for (int i = 0; text.size() < bytes; ++i) {
    text += "; a comment line of the area's header, number " + std::to_string(i) + "\n";
  }
  return text;
}

TEST(Fault, FullWorkDirectoryKeepsTheUploadsThatDoNotFit) {
  for (Full mode : full_disk_modes()) {
    SCOPED_TRACE(name_of(mode));
    FaultBbs f;
    Bbs& bbs = f.bbs;
    ASSERT_TRUE(f.fill(mode, "W", 1 << 20));
    bbs.set("WORKPATH", "C:\\W\\WORK");
    bbs.put("UPLOAD/A.ZIP", good_zip());
    bbs.put("UPLOAD/B.ZIP", fixtures::zip_archive({{"BIG.DAT", noise(3 << 20)}}));
    bbs.put("UPLOAD/C.TXT", noise(3 << 20));
    bbs.put("UPLOAD/D.ZIP", good_zip());
    std::string list = "A.ZIP A.ZIP fits\nB.ZIP B.ZIP too big\nC.TXT C.TXT too big\nD.ZIP D.ZIP fits\n";
    std::string kept = "c:\\UPLOAD\\B.ZIP B.ZIP too big\nc:\\UPLOAD\\C.TXT C.TXT too big\n";
    if (mode == Full::Tmpfs) {
      // Declares less than there is room for, but fills the disk as it
      // unpacks: each small file takes two pages.
      std::vector<fixtures::Entry> many;
      for (int i = 0; i < 200; ++i) {
        many.push_back({"F" + std::to_string(i), noise(4200)});
      }
      bbs.put("UPLOAD/E.ZIP", fixtures::zip_archive(many));
      list += "E.ZIP E.ZIP fills the disk\n";
      kept += "c:\\UPLOAD\\E.ZIP E.ZIP fills the disk\n";
    }
    bbs.put_text("UPLOAD/FILES.BBS", list);
    testing_support::RunResult r = f.run();
    EXPECT_EQ(4, r.status) << r.out;
    EXPECT_EQ(kept, bbs.text("UPLOAD/FILES.BBS"));
    EXPECT_EQ("C:\\FILES\\A.ZIP A.ZIP fits\nC:\\FILES\\D.ZIP D.ZIP fits\n", bbs.text("FILES/FILES.BBS"));
    EXPECT_FALSE(bbs.exists("BAD/FILES.BBS"));
    for (const char* name : {"B.ZIP", "C.TXT"}) {
      EXPECT_TRUE(bbs.exists(std::string("UPLOAD/") + name)) << name;
      EXPECT_TRUE(contains(bbs.log(), std::string("! Unable to unpack c:\\UPLOAD\\") + name +
                                          " into workpath {C:\\W\\WORK}\n"))
          << bbs.log();
    }
    // The unpacker's own words follow: what ran out.
    EXPECT_TRUE(contains(bbs.log(), "! Unable to unpack c:\\UPLOAD\\B.ZIP into workpath {C:\\W\\WORK}\n"
                                    "    pkunzip: "))
        << bbs.log();
    EXPECT_EQ(Lines{}, e2e::leftovers(bbs.root));
    EXPECT_EQ(Lines{}, e2e::tree(bbs.at("W")));
  }
}

// An unpacker of the sysop's own only fails on a full work directory (ours
// say why): the upload is no bad archive for that, whether the unpacker
// leaves what it could write or takes it away again.
TEST(Fault, FullWorkDirectoryIsNoVerdictWhateverTheUnpacker) {
  SKIP_WITHOUT_MOUNTS();
  for (const char* after : {"", "rm -rf \"$4\"/*\n"}) {
    SCOPED_TRACE(after);
    Bbs bbs;
    Mounts mounts;
    testing_support::make_dirs(bbs.at("W"));
    ASSERT_TRUE(mounts.tmpfs(bbs.at("W"), std::to_string(2 << 20)));
    bbs.set("WORKPATH", "C:\\W\\WORK");
    bbs.program("pkunzip", std::string("unzip -o -q \"$3\" -d \"$4\"\nrc=$?\n") + after +
                               "[ $rc -le 1 ] && exit 0\nexit $rc\n");
    bbs.put("UPLOAD/BIG.ZIP", fixtures::zip_archive({{"BIG.DAT", noise(3 << 20)}}));
    bbs.put("UPLOAD/BAD.ZIP", "PK\3\4 no archive at all");
    bbs.put_text("UPLOAD/FILES.BBS", "BIG.ZIP BIG.ZIP too big\nBAD.ZIP BAD.ZIP bad\n");
    testing_support::RunResult r = bbs.run();
    EXPECT_EQ(4, r.status) << r.out;
    EXPECT_EQ("c:\\UPLOAD\\BIG.ZIP BIG.ZIP too big\n", bbs.text("UPLOAD/FILES.BBS"));
    EXPECT_TRUE(bbs.exists("UPLOAD/BIG.ZIP"));
    EXPECT_TRUE(contains(bbs.log(), "! Unable to unpack c:\\UPLOAD\\BIG.ZIP into workpath {C:\\W\\WORK}\n"))
        << bbs.log();
    // A bad archive is still one where there is room.
    EXPECT_EQ("C:\\BAD\\BAD.ZIP BAD.ZIP bad\n", bbs.text("BAD/FILES.BBS"));
  }
}

// The destination list has one page of room left: the upload fits, its
// entry does not. The list must stay as it was, not end in half an entry.
TEST(Fault, FullDestinationAreaKeepsTheUploadsAndTheListWhole) {
  for (Full mode : full_disk_modes()) {
    for (const char* placement : {"", " Begin"}) {
      SCOPED_TRACE(std::string(name_of(mode)) + placement);
      FaultBbs f;
      Bbs& bbs = f.bbs;
      ASSERT_TRUE(f.fill(mode, "FILES", mode == Full::Tmpfs ? 68 << 10 : 64 << 10));
      bbs.set("MOVEAREA", std::string("C:\\FILES\\FILES.BBS") + placement);
      // On disk with CR LF, as tavrod writes it: 20 bytes short of 64 KiB.
      std::string dest_list = e2e::to_dos(comment_lines(64 << 10));
      dest_list.resize((64 << 10) - 22);
      dest_list += "\r\n";
      write_file(bbs.at("FILES/FILES.BBS"), dest_list);
      bbs.put("UPLOAD/A.ZIP", good_zip());
      bbs.put("UPLOAD/B.ZIP", fixtures::zip_archive({{"ONE.DAT", noise(50000)}, {"TWO.DAT", noise(50000)}}));
      bbs.put("UPLOAD/C.ZIP", "PK\x03\x04 no archive at all");
      bbs.put_text("UPLOAD/FILES.BBS", "A.ZIP A.ZIP small\nB.ZIP B.ZIP large\nC.ZIP C.ZIP broken\n");
      testing_support::RunResult r = f.run();
      EXPECT_EQ(6, r.status) << r.out;
      // Byte for byte as it was, not ending in half an entry.
      EXPECT_TRUE(dest_list == read_file(bbs.at("FILES/FILES.BBS")))
          << read_file(bbs.at("FILES/FILES.BBS")).substr(dest_list.size() - 100);
      EXPECT_EQ(Lines{"FILES.BBS f"}, e2e::tree(bbs.at("FILES")));
      EXPECT_EQ("c:\\UPLOAD\\A.ZIP A.ZIP small\nc:\\UPLOAD\\B.ZIP B.ZIP large\n", bbs.text("UPLOAD/FILES.BBS"));
      EXPECT_EQ(good_zip(), read_file(bbs.at("UPLOAD/A.ZIP")));
      EXPECT_TRUE(bbs.exists("UPLOAD/B.ZIP"));
      EXPECT_EQ("C:\\BAD\\C.ZIP C.ZIP broken\n", bbs.text("BAD/FILES.BBS"));
      std::string log = bbs.log();
      // With the reason, which tells the sysop what to mend.
      std::string reason = strerror(mode == Full::Tmpfs ? ENOSPC : EFBIG);
      EXPECT_TRUE(contains(log, "! Unable to write to {C:\\FILES\\FILES.BBS}. (" + reason + ")\n") ||
                  contains(log, "! Unable to open {$TAVROD$.!2!} for writing. (" + reason + ")\n"))
          << log;
      EXPECT_EQ(Lines{}, e2e::leftovers(bbs.root));
    }
  }
}

TEST(Fault, ReadOnlyDestinationAreaKeepsTheUploads) {
  FaultBbs f;
  Bbs& bbs = f.bbs;
  bbs.put_text("FILES/FILES.BBS", "; the file area\n");
  if (!f.make_read_only("FILES")) {
    GTEST_SKIP() << "root without mounts: no directory is read-only";
  }
  bbs.put("UPLOAD/A.ZIP", good_zip());
  bbs.put("UPLOAD/C.ZIP", "PK\x03\x04 no archive at all");
  bbs.put_text("UPLOAD/FILES.BBS", "A.ZIP A.ZIP good\nC.ZIP C.ZIP broken\n");
  testing_support::RunResult r = f.run();
  f.writable_again("FILES");
  EXPECT_EQ(6, r.status) << r.out;
  EXPECT_EQ("; the file area\n", bbs.text("FILES/FILES.BBS"));
  EXPECT_EQ(Lines{"FILES.BBS f"}, e2e::tree(bbs.at("FILES")));
  EXPECT_EQ("c:\\UPLOAD\\A.ZIP A.ZIP good\n", bbs.text("UPLOAD/FILES.BBS"));
  EXPECT_EQ(good_zip(), read_file(bbs.at("UPLOAD/A.ZIP")));
  EXPECT_EQ("C:\\BAD\\C.ZIP C.ZIP broken\n", bbs.text("BAD/FILES.BBS"));
  std::string log = bbs.log();
  EXPECT_TRUE(contains(log, "! Unable to open {C:\\FILES\\FILES.BBS} for appending. (Read-only file "
                            "system)\n") ||
              contains(log, "! Unable to copy {c:\\UPLOAD\\A.ZIP} to {C:\\FILES\\A.ZIP}\n"))
      << log;
}

// An upload that can be copied to its area but not removed from where it
// is (a read-only directory: the rename fails across the mount, the copy
// works, the removal does not) stays with its entry, and its area gets
// neither the copy nor an entry: it was listed as moved and kept twice.
TEST(Fault, AnUploadThatCannotLeaveItsDirectoryStaysWithItsEntry) {
  FaultBbs f;
  Bbs& bbs = f.bbs;
  testing_support::make_dirs(bbs.at("UPLOAD/SUB"));
  bbs.put("UPLOAD/SUB/A.ZIP", good_zip());
  bbs.put_text("FILES/FILES.BBS", "; the file area\n");
  const std::string list = "C:\\UPLOAD\\SUB\\A.ZIP A.ZIP in a read-only place\n";
  bbs.put_text("UPLOAD/FILES.BBS", list);
  if (!f.make_read_only("UPLOAD/SUB")) {
    GTEST_SKIP() << "root without mounts: no directory is read-only";
  }
  testing_support::RunResult r = f.run();
  f.writable_again("UPLOAD/SUB");
  EXPECT_EQ(6, r.status) << r.out;
  EXPECT_EQ(list, bbs.text("UPLOAD/FILES.BBS"));
  EXPECT_EQ(good_zip(), read_file(bbs.at("UPLOAD/SUB/A.ZIP")));
  EXPECT_EQ("; the file area\n", bbs.text("FILES/FILES.BBS"));
  EXPECT_EQ(Lines{"FILES.BBS f"}, e2e::tree(bbs.at("FILES")));
  EXPECT_TRUE(contains(bbs.log(), "! Unable to remove {C:\\UPLOAD\\SUB\\A.ZIP}\n")) << bbs.log();
  EXPECT_TRUE(contains(r.out, "A.ZIP        [ZIP]      [OK] -> kept: Unable to remove")) << r.out;
}

struct VanishCase {
  const char* name;
  const char* key;   // the program that removes the work directory
  const char* body;  // its script; VANISH uploads only
  const char* log_line;
};

// An unpacker or scanner removes the work directory (as a concurrent rm
// would) around the real adapters. The upload is no bad archive and no
// clean one: it stays, and the next is processed as usual.
TEST(Fault, WorkDirectoryThatVanishes) {
  const VanishCase cases[] = {
      {"unpacker removes it, then reports success", "ZIP_UNPACK_UTIL",
       "\"$TAVROD_LIBEXEC/pkunzip\" \"$@\" || exit\ncase $3 in *VANISH*) rm -rf \"$4\";; esac\n",
       "! Workpath {C:\\WORK} vanished while c:\\UPLOAD\\VANISH.ZIP was checked\n"},
      {"unpacker removes it and fails", "ZIP_UNPACK_UTIL",
       "case $3 in *VANISH*) rm -rf \"$4\"; exit 1;; esac\nexec \"$TAVROD_LIBEXEC/pkunzip\" \"$@\"\n",
       "! Unable to unpack c:\\UPLOAD\\VANISH.ZIP into workpath {C:\\WORK}\n"},
      {"removed during a clean scan", "SCAN_UTIL",
       "if [ -e \"$1/VANISH.TXT\" ]; then rm -rf \"$1\"; exit 0; fi\nexec \"$TAVROD_LIBEXEC/scan\" \"$@\"\n",
       "! Workpath {C:\\WORK} vanished while c:\\UPLOAD\\VANISH.ZIP was checked\n"},
      {"removed before the real scanner", "SCAN_UTIL",
       "if [ -e \"$1/VANISH.TXT\" ]; then rm -rf \"$1\"; fi\nexec \"$TAVROD_LIBEXEC/scan\" \"$@\"\n",
       "! Workpath {C:\\WORK} vanished while c:\\UPLOAD\\VANISH.ZIP was checked\n"},
  };
  for (const VanishCase& c : cases) {
    SCOPED_TRACE(c.name);
    FaultBbs f;
    Bbs& bbs = f.bbs;
    bbs.program("vanish", c.body);
    bbs.set(c.key, bbs.bin + "/vanish");
    bbs.put("UPLOAD/VANISH.ZIP", e2e::make_zip({{"VANISH.TXT", "x\n"}}));
    bbs.put("UPLOAD/NEXT.ZIP", good_zip());
    bbs.put_text("UPLOAD/FILES.BBS", "VANISH.ZIP VANISH.ZIP first\nNEXT.ZIP NEXT.ZIP second\n");
    testing_support::RunResult r = f.run();
    EXPECT_EQ(4, r.status) << r.out;
    EXPECT_EQ("c:\\UPLOAD\\VANISH.ZIP VANISH.ZIP first\n", bbs.text("UPLOAD/FILES.BBS"));
    EXPECT_TRUE(bbs.exists("UPLOAD/VANISH.ZIP"));
    EXPECT_EQ("C:\\FILES\\NEXT.ZIP NEXT.ZIP second\n", bbs.text("FILES/FILES.BBS"));
    EXPECT_FALSE(bbs.exists("BAD/FILES.BBS"));
    EXPECT_TRUE(contains(bbs.log(), c.log_line)) << bbs.log();
    EXPECT_EQ(Lines{}, e2e::leftovers(bbs.root));
  }
}

// The new upload list cannot be written: the run stops before it moves an
// upload, and the old list stays.
TEST(Fault, FullCurrentDirectoryStopsTheRunWithTheOldList) {
  for (Full mode : full_disk_modes()) {
    SCOPED_TRACE(name_of(mode));
    FaultBbs f;
    Bbs& bbs = f.bbs;
    ASSERT_TRUE(f.fill(mode, "RUN", 64 << 10));
    bbs.run_dir = "RUN";
    bbs.put("UPLOAD/A.ZIP", good_zip());
    bbs.put("UPLOAD/B.ZIP", good_zip());
    bbs.put_text("UPLOAD/FILES.BBS", comment_lines(100 << 10) + "A.ZIP A.ZIP first\nB.ZIP B.ZIP second\n");
    std::string before = read_file(bbs.at("UPLOAD/FILES.BBS"));
    testing_support::RunResult r = f.run();
    EXPECT_EQ(3, r.status) << r.out;
    EXPECT_EQ(before, read_file(bbs.at("UPLOAD/FILES.BBS")));
    EXPECT_TRUE(bbs.exists("UPLOAD/A.ZIP"));
    EXPECT_TRUE(bbs.exists("UPLOAD/B.ZIP"));
    EXPECT_FALSE(bbs.exists("FILES/FILES.BBS"));
    EXPECT_TRUE(contains(bbs.log(), "! Unable to write {$TAVROD$.TMP} (" + bbs.at("RUN") + "/$TAVROD$.TMP): " +
                                        (mode == Full::Tmpfs ? "No space left on device\n" : "File too large\n")))
        << bbs.log();
    EXPECT_EQ(Lines{}, e2e::leftovers(bbs.root));
  }
}

// The run's record fills the current directory: no upload is filed that
// the record does not name, so that a run killed later leaves the next one
// every upload listed where it is.
TEST(Fault, NoUploadIsFiledOnceTheRunsRecordCannotBeWritten) {
  SKIP_WITHOUT_MOUNTS();
  Bbs bbs;
  Mounts mounts;
  bbs.run_dir = "RUN";
  testing_support::make_dirs(bbs.at("RUN"));
  ASSERT_TRUE(mounts.tmpfs(bbs.at("RUN"), "8192"));
  const int n = 60;
  std::string list;
  for (int i = 0; i < n; ++i) {
    std::string name = "A" + std::to_string(i) + ".ZIP";
    bbs.put("UPLOAD/" + name, good_zip());
    list += name + " " + name + " upload " + std::to_string(i) + "\n";
  }
  bbs.put_text("UPLOAD/FILES.BBS", list);
  // The machine goes down at the 50th scan, long after the record is full.
  bbs.program("scan", "n=$(cat \"" + bbs.at("scans") + "\" 2>/dev/null || echo 0)\n"
              "echo $((n + 1)) > \"" + bbs.at("scans") + "\"\n"
              "[ \"$n\" = 49 ] && kill -9 $PPID\nexit 0\n");
  testing_support::RunResult r = bbs.run();
  EXPECT_EQ(3, r.status) << r.out;
  EXPECT_TRUE(contains(bbs.log(), "! Unable to write {" + bbs.at("RUN") + "/$TAVROD$.RUN}: No space left on device; no upload is filed without it\n"))
      << bbs.log();
  EXPECT_TRUE(bbs.exists("UPLOAD/A" + std::to_string(n - 1) + ".ZIP"));

  ASSERT_TRUE(Mounts::resize(bbs.at("RUN"), "1048576"));
  bbs.program("scan", "exit 0\n");
  r = bbs.run();
  EXPECT_EQ(0, r.status) << r.out << bbs.log();
  std::string uploads = bbs.text("UPLOAD/FILES.BBS");
  std::string filed = bbs.text("FILES/FILES.BBS");
  for (int i = 0; i < n; ++i) {
    std::string name = "A" + std::to_string(i) + ".ZIP";
    SCOPED_TRACE(name);
    EXPECT_TRUE(bbs.exists("FILES/" + name));
    EXPECT_FALSE(bbs.exists("UPLOAD/" + name));
    EXPECT_FALSE(contains(uploads, name));
    EXPECT_EQ(1u, testing_support::count(filed, "\\" + name + " "));
  }
  EXPECT_EQ(Lines{}, e2e::leftovers(bbs.root));
}

// The new list cannot be written after an upload was filed: the old list,
// which still names it, stays in place, and the next run drops that entry
// (it called the upload missing from then on, and kept its entry).
TEST(Fault, AListThatCouldNotBeReplacedLosesTheEntriesOfFiledUploadsNextRun) {
  FaultBbs f;
  Bbs& bbs = f.bbs;
  ASSERT_TRUE(f.fill(Full::SizeLimit, "RUN", 64 << 10));
  bbs.run_dir = "RUN";
  bbs.put("UPLOAD/A.ZIP", good_zip());
  const std::string comments = comment_lines(100 << 10);
  bbs.put_text("UPLOAD/FILES.BBS", "A.ZIP A.ZIP first\n" + comments);
  std::string before = read_file(bbs.at("UPLOAD/FILES.BBS"));
  testing_support::RunResult r = f.run();
  EXPECT_EQ(3, r.status) << r.out;
  EXPECT_EQ(before, read_file(bbs.at("UPLOAD/FILES.BBS")));
  EXPECT_TRUE(bbs.exists("FILES/A.ZIP"));

  bbs.prefix.clear();
  r = f.run();
  EXPECT_EQ(0, r.status) << r.out;
  EXPECT_EQ(comments, bbs.text("UPLOAD/FILES.BBS"));
  EXPECT_EQ("C:\\FILES\\A.ZIP A.ZIP first\n", bbs.text("FILES/FILES.BBS"));
  EXPECT_TRUE(contains(bbs.log(), "? Dropped the entry of c:\\UPLOAD\\A.ZIP: an earlier run had filed it\n"))
      << bbs.log();
  EXPECT_EQ(Lines{}, e2e::leftovers(bbs.root));
}

// The new list is written beside the run, on another disk, and cannot be
// copied over the old one (its disk is full); nothing was filed. The old
// list stays, and the next run, with room again, is not refused for the
// new list that this one left behind.
TEST(Fault, ANewListLeftBehindDoesNotStopTheNextRun) {
  SKIP_WITHOUT_MOUNTS();
  Bbs bbs;
  Mounts mounts;
  bbs.run_dir = "RUN";
  testing_support::make_dirs(bbs.at("RUN"));
  ASSERT_TRUE(mounts.tmpfs(bbs.at("UPLOAD"), "65536"));
  std::string list;
  for (int i = 0; i < 400; ++i) {
    list += "GONE" + std::to_string(i) + ".ZIP GONE" + std::to_string(i) + ".ZIP never arrived\n";
  }
  bbs.put_text("UPLOAD/FILES.BBS", list);
  std::string before = read_file(bbs.at("UPLOAD/FILES.BBS"));
  // As much as goes in.
  testing_support::run({"sh", "-c", "head -c 65536 /dev/zero > \"$0\"", bbs.at("UPLOAD/FILL")});
  testing_support::RunResult r = bbs.run();
  EXPECT_EQ(3, r.status) << r.out;
  EXPECT_EQ(before, read_file(bbs.at("UPLOAD/FILES.BBS")));

  remove(bbs.at("UPLOAD/FILL").c_str());
  r = bbs.run();
  EXPECT_EQ(0, r.status) << r.out << bbs.log();
  EXPECT_FALSE(contains(bbs.log(), "is in the way")) << bbs.log();
  EXPECT_EQ(400u, testing_support::count(bbs.text("UPLOAD/FILES.BBS"), "never arrived"));
  EXPECT_EQ(Lines{}, e2e::leftovers(bbs.root));
}

// A log that can take nothing more (here: past the file size limit) is no
// reason to stop, but the run says so where a cron job looks, once, also
// under --quiet.
TEST(Fault, ALogThatCannotBeWrittenIsReported) {
  for (bool quiet : {false, true}) {
    SCOPED_TRACE(quiet ? "--quiet" : "");
    Bbs bbs;
    bbs.put("UPLOAD/A.ZIP", good_zip());
    bbs.put_text("UPLOAD/FILES.BBS", "A.ZIP A.ZIP an upload\n");
    std::string old_log(10000, 'x');
    write_file(bbs.at("TAVROD.LOG"), old_log);
    bbs.prefix = {"prlimit", "--fsize=8192", "--"};
    testing_support::RunResult r = bbs.run(quiet ? std::vector<std::string>{"--quiet"} : std::vector<std::string>{});
    EXPECT_EQ(0, r.status) << r.out;
    EXPECT_EQ(1u, testing_support::count(r.out, "! Unable to write the log: " + std::string(strerror(EFBIG)) +
                                                     "; the rest of this run's log is lost"))
        << r.out;
    EXPECT_EQ(old_log, read_file(bbs.at("TAVROD.LOG")));
    EXPECT_TRUE(bbs.exists("FILES/A.ZIP"));
  }
}

// An unpacker that runs in the work directory took away the directory the
// run started in (its lists' temporary files live there): the run ends
// with status 8 and says which directory it could not return to.
TEST(Fault, ARunThatCannotReturnToItsDirectorySaysSo) {
  Bbs bbs;
  bbs.run_dir = "RUN";
  testing_support::make_dirs(bbs.at("RUN"));
  bbs.program("zoo", "rm -rf \"" + bbs.at("RUN") + "\"\nexit 0\n");
  bbs.set("ZOO_UTIL", bbs.bin + "/zoo");
  bbs.put("UPLOAD/DATA.ZOO", std::string("ZOO 2.10 Archive.\x1a\0\0\xdc\xa7\xc4\xfd", 24) + std::string(40, '\0'));
  bbs.put_text("UPLOAD/FILES.BBS", "DATA.ZOO DATA.ZOO an archive\n");
  testing_support::RunResult r = bbs.run();
  EXPECT_EQ(8, r.status) << r.out;
  EXPECT_TRUE(contains(r.out, "! Unable to return to {")) << r.out;
  EXPECT_TRUE(contains(bbs.log(), "! Unable to return to {")) << bbs.log();
  EXPECT_TRUE(bbs.exists("UPLOAD/DATA.ZOO"));
}

// A ZIP comment that the disk cannot take (here: past the file size limit)
// never leaves the archive with half a comment: its old end goes back.
TEST(Fault, AZipCommentThatCannotBeWrittenLeavesTheArchiveAsItWas) {
  Bbs bbs;
  const std::string zip = good_zip();
  bbs.put("UPLOAD/Z.ZIP", zip);
  bbs.put_text("UPLOAD/FILES.BBS", "Z.ZIP Z.ZIP an upload\n");
  std::string comment;
  while (comment.size() < 60000) {
    comment += std::string(69, 'x') + "\n";
  }
  write_file(bbs.at("ZIPCMT.TXT"), comment);
  bbs.set("COMMENTFILE", "C:\\ZIPCMT.TXT");
  bbs.prefix = {"prlimit", "--fsize=40960", "--"};
  testing_support::RunResult r = bbs.run();
  EXPECT_EQ(0, r.status) << r.out;
  EXPECT_EQ(zip, read_file(bbs.at("FILES/Z.ZIP")));
  EXPECT_TRUE(contains(bbs.log(), "? Unable to add ZIP comment: Unable to write the archive (a full "
                                  "disk?); it is as it was\n"))
      << bbs.log();
}

TEST(Fault, ReadOnlyCurrentDirectoryProcessesNothing) {
  FaultBbs f;
  Bbs& bbs = f.bbs;
  testing_support::make_dirs(bbs.at("RUN"));
  if (!f.make_read_only("RUN")) {
    GTEST_SKIP() << "root without mounts: no directory is read-only";
  }
  bbs.run_dir = "RUN";
  bbs.put("UPLOAD/A.ZIP", good_zip());
  bbs.put_text("UPLOAD/FILES.BBS", "A.ZIP A.ZIP first\n");
  std::string before = read_file(bbs.at("UPLOAD/FILES.BBS"));
  testing_support::RunResult r = f.run();
  f.writable_again("RUN");
  EXPECT_EQ(3, r.status) << r.out;
  EXPECT_EQ(before, read_file(bbs.at("UPLOAD/FILES.BBS")));
  EXPECT_TRUE(bbs.exists("UPLOAD/A.ZIP"));
  EXPECT_TRUE(contains(bbs.log(), "! Unable to open {$TAVROD$.RUN}: Read-only file system\n"))
      << bbs.log();
  EXPECT_EQ(Lines{}, e2e::tree(bbs.at("RUN")));
}

// The work directory turns read-only while an upload is scanned, so that
// what was unpacked cannot go again: once it is writable again, the next
// run empties what this one left instead of refusing it as another
// program's, and goes on with the uploads.
TEST(Fault, AWorkDirectoryThatCouldNotBeEmptiedIsEmptiedByTheNextRun) {
  SKIP_WITHOUT_MOUNTS();
  struct Case {
    const char* name;
    const char* workpath;  // below the mount W
  };
  const Case cases[] = {
      {"a work directory of its own, made for each upload", "C:\\W\\WORK"},
      {"a work directory that was there, emptied after each upload", "C:\\W"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bbs bbs;
    Mounts mounts;
    testing_support::make_dirs(bbs.at("W"));
    ASSERT_TRUE(mounts.tmpfs(bbs.at("W"), "1048576"));
    bbs.set("WORKPATH", c.workpath);
    bbs.program("scan", "[ -e \"" + bbs.at("once") + "\" ] && exit 0\ntouch \"" + bbs.at("once") +
                            "\"\nmount -o remount,ro \"" + bbs.at("W") + "\"\nexit 0\n");
    bbs.put("UPLOAD/A.ZIP", good_zip());
    bbs.put("UPLOAD/B.ZIP", good_zip());
    bbs.put_text("UPLOAD/FILES.BBS", "A.ZIP A.ZIP first\nB.ZIP B.ZIP second\n");
    testing_support::RunResult r = bbs.run();
    EXPECT_EQ(4, r.status) << r.out;
    EXPECT_TRUE(contains(bbs.log(), "! Unable to empty workpath")) << bbs.log();
    EXPECT_TRUE(bbs.exists("UPLOAD/B.ZIP"));

    ASSERT_TRUE(Mounts::writable(bbs.at("W")));
    r = bbs.run();
    EXPECT_EQ(0, r.status) << r.out << bbs.log();
    EXPECT_FALSE(contains(bbs.log(), "no run of Tavrod put there")) << bbs.log();
    EXPECT_TRUE(bbs.exists("FILES/A.ZIP"));
    EXPECT_TRUE(bbs.exists("FILES/B.ZIP"));
    EXPECT_EQ("", bbs.text("UPLOAD/FILES.BBS"));
    EXPECT_EQ(Lines{}, e2e::tree(bbs.at("W")));
    EXPECT_EQ(Lines{}, e2e::leftovers(bbs.root));
  }
}

// No process slot is free for the unpacker (or for the tool the adapter
// starts: its exit status 71): no verdict on the upload, and since every
// upload after it would fare the same, the run stops with them listed.
TEST(Fault, NoProcessSlotForTheUnpackerStopsTheRunWithTheUploadsListed) {
  struct Case {
    const char* name;
    bool own_start;  // tavrod's own start of the unpacker fails
    const char* line;
  };
  const Case cases[] = {
      {"the adapter cannot start its tool", false, "    pkunzip: could not start unzip\n"},
      {"tavrod cannot start the unpacker", true, ": Resource temporarily unavailable\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bbs bbs;
    bbs.put("UPLOAD/A.ZIP", good_zip());
    bbs.put("UPLOAD/B.ZIP", good_zip());
    const std::string list = "A.ZIP A.ZIP first\nB.ZIP B.ZIP second\n";
    bbs.put_text("UPLOAD/FILES.BBS", list);
    if (c.own_start) {
      // Root has no process limit: the run is nobody's, with one process.
      // A copy of tavrod beside the BBS: that user may not reach the build
      // tree. The wrapper runs it in place of the built one.
      std::string copy =
          testing_support::copy_for_any_user(testing_support::built_program("tavrod"), bbs.dir / "prog");
      ASSERT_EQ(0, testing_support::run({"chown", "-R", "65534:65534", bbs.dir.path}).status);
      bbs.prefix = {"sh", "-c",
                    "shift; exec setpriv --reuid=65534 --regid=65534 --clear-groups prlimit --nproc=1 -- "
                    "\"$0\" \"$@\"",
                    copy};
    } else {
      bbs.program("pkunzip", "echo 'pkunzip: could not start unzip'\nexit 71\n");
    }
    // A sanitizer build's leak check needs a thread of its own at the end.
    testing_support::RunResult r = bbs.run({}, {"ASAN_OPTIONS=detect_leaks=0:abort_on_error=1"});
    EXPECT_EQ(9, r.status) << r.out << bbs.log();
    std::string log = bbs.log();
    EXPECT_TRUE(contains(log, "! Unable to unpack c:\\UPLOAD\\A.ZIP: no process slot or memory was free to run the unpacker\n"))
        << log;
    EXPECT_TRUE(contains(log, c.line)) << log;
    EXPECT_EQ(list, bbs.text("UPLOAD/FILES.BBS"));
    EXPECT_FALSE(bbs.exists("BAD/FILES.BBS"));
    EXPECT_FALSE(bbs.exists("FILES/FILES.BBS"));
  }
}

// A Debian tool that is not installed: the adapter says so (127), and the
// upload is no bad archive. (ZIP needs no tool: an ARJ does.)
TEST(Fault, MissingArchiverToolKeepsTheUpload) {
  FaultBbs f;
  Bbs& bbs = f.bbs;
  testing_support::make_dirs(bbs.dir / "no-tools");
  f.env.push_back("TAVROD_TOOL_PATH=" + bbs.dir / "no-tools");
  bbs.set("NOSCAN", "");
  bbs.put("UPLOAD/A.ARJ", e2e::make_arj("A.TXT", "an upload\n"));
  bbs.put_text("UPLOAD/FILES.BBS", "A.ARJ A.ARJ first\n");
  testing_support::RunResult r = f.run();
  EXPECT_EQ("c:\\UPLOAD\\A.ARJ A.ARJ first\n", bbs.text("UPLOAD/FILES.BBS")) << r.out;
  EXPECT_TRUE(bbs.exists("UPLOAD/A.ARJ"));
  EXPECT_FALSE(bbs.exists("BAD/FILES.BBS"));
  EXPECT_TRUE(contains(bbs.log(), "! Unable to locate unpacker: ARJ.EXE\n")) << bbs.log();
}

// A read-only work directory: one that cannot be made stops the run before
// the first upload; one that is there but takes nothing keeps every upload.
TEST(Fault, ReadOnlyWorkDirectory) {
  for (bool exists : {false, true}) {
    SCOPED_TRACE(exists ? "there, read-only" : "cannot be made");
    FaultBbs f;
    Bbs& bbs = f.bbs;
    testing_support::make_dirs(bbs.at(exists ? "W/WORK" : "W"));
    if (!f.make_read_only("W")) {
      GTEST_SKIP() << "root without mounts: no directory is read-only";
    }
    bbs.set("WORKPATH", "C:\\W\\WORK");
    bbs.put("UPLOAD/A.ZIP", good_zip());
    bbs.put("UPLOAD/B.TXT", "a text\n");
    const std::string list = "A.ZIP A.ZIP first\nB.TXT B.TXT second\n";
    bbs.put_text("UPLOAD/FILES.BBS", list);
    testing_support::RunResult r = f.run();
    f.writable_again("W");
    EXPECT_EQ(4, r.status) << r.out;
    EXPECT_TRUE(bbs.exists("UPLOAD/A.ZIP"));
    EXPECT_TRUE(bbs.exists("UPLOAD/B.TXT"));
    EXPECT_FALSE(bbs.exists("BAD/FILES.BBS"));
    EXPECT_FALSE(bbs.exists("FILES/FILES.BBS"));
    std::string log = bbs.log();
    if (exists) {
      EXPECT_EQ("c:\\UPLOAD\\A.ZIP A.ZIP first\nc:\\UPLOAD\\B.TXT B.TXT second\n", bbs.text("UPLOAD/FILES.BBS"));
      EXPECT_TRUE(contains(log, "! Unable to unpack c:\\UPLOAD\\A.ZIP into workpath {C:\\W\\WORK}\n")) << log;
      EXPECT_TRUE(contains(log, "! Unable to unpack c:\\UPLOAD\\B.TXT into workpath {C:\\W\\WORK}\n")) << log;
    } else {
      EXPECT_EQ(list, bbs.text("UPLOAD/FILES.BBS"));
      EXPECT_TRUE(contains(log, "! Unable to create workpath {C:\\W\\WORK}\n")) << log;
    }
  }
}

// A concurrent rm of the work directory, over and over, during a run: every
// upload is filed or kept, none is taken for a bad archive, and the lists
// stay whole.
TEST(Fault, ConcurrentRemovalOfTheWorkDirectory) {
  FaultBbs f;
  Bbs& bbs = f.bbs;
  const int k_uploads = 6;
  std::string list;
  for (int i = 0; i < k_uploads; ++i) {
    std::string name = "U" + std::to_string(i) + ".ZIP";
    bbs.put("UPLOAD/" + name, e2e::make_zip({{"F" + std::to_string(i) + ".TXT", noise(200000)}}));
    list += name + " " + name + " upload " + std::to_string(i) + "\n";
  }
  bbs.put_text("UPLOAD/FILES.BBS", list);
  pid_t remover = fork();
  if (remover == 0) {
    execlp("sh", "sh", "-c", "while :; do rm -rf \"$0\"; sleep 0.1; done", bbs.at("WORK").c_str(),
           static_cast<char*>(nullptr));
    _exit(127);
  }
  testing_support::RunResult r = f.run();
  kill(remover, SIGKILL);
  waitpid(remover, nullptr, 0);
  EXPECT_TRUE(r.status == 0 || r.status == 4) << r.status << r.out;
  EXPECT_FALSE(bbs.exists("BAD/FILES.BBS")) << bbs.log();
  std::string kept = bbs.text("UPLOAD/FILES.BBS");
  std::string filed = bbs.exists("FILES/FILES.BBS") ? bbs.text("FILES/FILES.BBS") : "";
  for (int i = 0; i < k_uploads; ++i) {
    std::string name = "U" + std::to_string(i) + ".ZIP";
    std::string entry = name + " upload " + std::to_string(i) + "\n";
    bool in_upload = bbs.exists("UPLOAD/" + name);
    EXPECT_NE(in_upload, bbs.exists("FILES/" + name)) << name;
    EXPECT_EQ(in_upload, contains(kept, "c:\\UPLOAD\\" + name + " " + entry)) << name << kept;
    EXPECT_EQ(!in_upload, contains(filed, "C:\\FILES\\" + name + " " + entry)) << name << filed;
  }
}

}  // namespace
