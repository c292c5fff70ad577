#include "tavrod/lists/move_journal.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

#include "tavrod/dos/file_ops.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::file_exists;
using testing_support::make_dirs;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

const std::string k_entry = "C:\\FILES\\A.ZIP A.ZIP an upload\n!its second line\n";

/// A run that records the move of UP/A.ZIP to FILES/A.ZIP, does `step`
/// and is killed: its journal stays, held by nobody.
struct KilledMove {
  KilledMove() {
    move_journal_close();  // an earlier test's, in another directory
    make_dirs(t / "UP");
    make_dirs(t / "FILES");
    write_file(t / "UP/A.ZIP", "the upload");
    write_file(t / "FILES/FILES.BBS", ";files\r\n");
  }
  void run(const std::function<void()>& step) {
    testing_support::RunResult child = testing_support::run_in_child([&] {
      if (chdir(t.path.c_str()) != 0 ||
          !move_journal_begin(t / "UP/A.ZIP", t / "FILES/A.ZIP", t / "FILES/FILES.BBS", false,
                              k_entry)) {
        _exit(1);
      }
      step();
      _exit(0);  // no clean-up: as killed
    });
    ASSERT_EQ(0, child.status) << child.out;
    ASSERT_TRUE(file_exists(t / "$TAVROD$.MOV"));
  }
  std::vector<std::string> recover() {
    std::string cwd = dos::current_directory();
    dos::change_directory(t.path);
    std::vector<std::string> moved = move_journal_recover();
    dos::change_directory(cwd);
    EXPECT_FALSE(file_exists(t / "$TAVROD$.MOV"));
    return moved;
  }
  std::string list() const { return read_file(t / "FILES/FILES.BBS"); }
  TempDir t;
};

const std::string k_listed = ";files\r\nC:\\FILES\\A.ZIP A.ZIP an upload\r\n!its second line\r\n";

TEST(MoveJournal, AMoveKilledBeforeItsEntryGetsItsEntry) {
  KilledMove m;
  m.run([&] { rename((m.t / "UP/A.ZIP").c_str(), (m.t / "FILES/A.ZIP").c_str()); });
  EXPECT_EQ(std::vector<std::string>{m.t / "UP/A.ZIP"}, m.recover());
  EXPECT_EQ(k_listed, m.list());
}

TEST(MoveJournal, AnEntryThatIsThereIsNotAddedTwice) {
  KilledMove m;
  m.run([&] {
    rename((m.t / "UP/A.ZIP").c_str(), (m.t / "FILES/A.ZIP").c_str());
    write_file(m.t / "FILES/FILES.BBS", k_listed);
  });
  m.recover();
  EXPECT_EQ(k_listed, m.list());
}

TEST(MoveJournal, ACopyLeftBesideItsSourceCompletesTheMove) {
  KilledMove m;
  m.run([&] { write_file(m.t / "FILES/A.ZIP", "the upload"); });
  m.recover();
  EXPECT_FALSE(file_exists(m.t / "UP/A.ZIP"));
  EXPECT_EQ(k_listed, m.list());
  // A new upload of the same name since then is never taken for the source.
  KilledMove again;
  again.run([&] { write_file(again.t / "FILES/A.ZIP", "the upload"); });
  write_file(again.t / "UP/A.ZIP", "a new upload of that name");
  again.recover();
  EXPECT_EQ("a new upload of that name", read_file(again.t / "UP/A.ZIP"));
}

// The list cannot take the entry (here: a directory stands under its name,
// as a stray file of another run's can stand under the head insertion's):
// no list would name the upload, so it goes back with its entry, and is
// not reported as moved, which would drop that entry too.
TEST(MoveJournal, AMoveWhoseEntryCannotBeListedGoesBack) {
  KilledMove m;
  m.run([&] {
    rename((m.t / "UP/A.ZIP").c_str(), (m.t / "FILES/A.ZIP").c_str());
    std::remove((m.t / "FILES/FILES.BBS").c_str());
    make_dirs(m.t / "FILES/FILES.BBS");
  });
  EXPECT_TRUE(m.recover().empty());
  EXPECT_EQ("the upload", read_file(m.t / "UP/A.ZIP"));
  EXPECT_FALSE(file_exists(m.t / "FILES/A.ZIP"));
  // Copied beside its source: the source is the upload still.
  KilledMove copied;
  copied.run([&] {
    write_file(copied.t / "FILES/A.ZIP", "the upload");
    std::remove((copied.t / "FILES/FILES.BBS").c_str());
    make_dirs(copied.t / "FILES/FILES.BBS");
  });
  EXPECT_TRUE(copied.recover().empty());
  EXPECT_EQ("the upload", read_file(copied.t / "UP/A.ZIP"));
}

TEST(MoveJournal, AMoveThatNeverHappenedChangesNothing) {
  KilledMove m;
  m.run([] {});
  EXPECT_TRUE(m.recover().empty());
  EXPECT_TRUE(file_exists(m.t / "UP/A.ZIP"));
  EXPECT_FALSE(file_exists(m.t / "FILES/A.ZIP"));
  EXPECT_EQ(";files\r\n", m.list());
}

}  // namespace
