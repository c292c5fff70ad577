// kill -9 at random moments of a run: the upload list is always there and
// whole, and every upload is in exactly one area.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <random>

#include "tavrod/lists/list_entry.h"
#include "tavrod/lists/shared_open.h"
#include "tests/e2e/bbs_fixture.h"

namespace {

using e2e::Bbs;

const int k_uploads = 50;

std::string upload_name(int i) {
  char name[16];
  snprintf(name, sizeof name, "U%03d.ZIP", i);
  return name;
}

/// Every line of the list is an entry, its description or a comment.
bool list_parses(const std::string& path) {
  std::unique_ptr<dos::File> f = dos::open_file(path, "rt", dos::k_share_deny_none);
  if (!f) {
    return false;
  }
  f->set_ctrl_z(dos::CtrlZ::LastByteOnly);
  ListEntry* entry = list_entry_new();
  bool ok = true;
  for (;;) {
    int r = list_entry_read(entry, f.get());
    list_entry_clear(entry);
    if (r == -1) {
      break;
    }
    if (r != 0 && r != 1) {
      ok = false;
    }
  }
  list_entry_free(entry);
  return ok;
}

void make_bbs(Bbs* bbs, const std::string& good, const std::string& infected) {
  // Slow enough that a kill lands inside the run.
  bbs->program("pkunzip", "sleep 0.02\nunzip -o -q \"$3\" -d \"$4\"\nrc=$?\n[ $rc -le 1 ] && exit 0\nexit $rc\n");
  std::string list = ";crash test\n";
  for (int i = 0; i < k_uploads; ++i) {
    std::string name = upload_name(i);
    const std::string& bytes = i % 7 == 3 ? infected : good;
    bbs->put("UPLOAD/" + name, i % 5 == 4 ? "PK\x03\x04 broken" : bytes);
    list += name + " 1 01-01-95 " + name + " upload " + std::to_string(i) + "\n!second line\n";
  }
  bbs->put_text("UPLOAD/FILES.BBS", list);
}

TEST(Crash, KillAtRandomMomentsLosesNothing) {
  const std::string good = e2e::make_zip({{"GOOD.TXT", "good\n"}});
  const std::string infected = e2e::make_zip({{"EICAR.COM", "x"}});
  std::mt19937 random(20261222);
  // Half the trials also put the head of the destination list to work.
  for (int trial = 0; trial < 20; ++trial) {
    Bbs bbs;
    if (trial % 2 == 1) {
      bbs.set("MOVEAREA", "C:\\FILES\\FILES.BBS Begin");
    }
    make_bbs(&bbs, good, infected);
    int pid = bbs.start();
    std::uniform_int_distribution<int> delay(0, 2500);
    usleep(static_cast<useconds_t>(delay(random)) * 1000);
    kill(pid, SIGKILL);
    bbs.finish(pid);
    EXPECT_TRUE(bbs.exists("UPLOAD/FILES.BBS")) << "trial " << trial;
    for (const char* area : {"UPLOAD", "FILES", "BAD", "INFECTED"}) {
      std::string list = std::string(area) + "/FILES.BBS";
      if (bbs.exists(list)) {
        EXPECT_TRUE(list_parses(bbs.at(list))) << "trial " << trial << " " << list;
      }
    }
    for (int i = 0; i < k_uploads; ++i) {
      int places = 0;
      for (const char* area : {"UPLOAD", "FILES", "BAD", "INFECTED"}) {
        places += bbs.exists(std::string(area) + "/" + upload_name(i)) ? 1 : 0;
      }
      EXPECT_EQ(1, places) << "trial " << trial << " " << upload_name(i);
    }
    // The next run completes over what the killed one left.
    testing_support::RunResult r = bbs.run();
    EXPECT_EQ(0, r.status) << "trial " << trial << r.out;
    EXPECT_FALSE(bbs.exists("$TAVROD$.TMP")) << "trial " << trial;
  }
}

}  // namespace
