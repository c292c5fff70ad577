/*
 * Packs a small work directory with the real zip, arj and arc programs and checks what
 * check_repacked_archive says of the result. For some refusals the work directory is changed after
 * packing and the snapshot taken only then, so that a correct archive looks like one whose packer
 * lost or altered a file. Other cases damage or replace the archive itself. The packers must be
 * installed, since a failed run fails the test.
 */
#include "tavrod/tools/repack_check.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>

#include "tavrod/config/archive_type.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::TempDir;
using testing_support::make_dirs;
using testing_support::read_file;
using testing_support::write_file;

/// A work directory, its snapshot, and the archives Debian's packers make
/// of it (ARC takes no subdirectories: its tree is flat).
struct Repacked : testing::Test {
  TempDir t;
  std::string work = t / "w";
  WorkSnapshot snapshot;

  void fill(bool flat) {
    // The directory sub is made even for a flat tree; snapshots list files only, so an empty one
    // changes nothing.
    make_dirs(work + "/sub");
    write_file(work + "/READ.ME", "read me\n");
    write_file(work + "/" + (flat ? "" : "sub/") + "DATA.BIN", std::string(5000, '\x01'));
  }
  void take(bool arc) {
    std::string err;
    ASSERT_TRUE(take_work_snapshot(work, arc, &snapshot, &err)) << err;
  }
  std::string pack(int kind) {
    std::string archive = t / (kind == k_kind_zip ? "NEW.ZIP" : kind == k_kind_arj ? "NEW.ARJ"
                                                                                   : "NEW.ARC");
    std::vector<std::string> argv = {"arc", "aw", archive, "READ.ME", "DATA.BIN"};
    if (kind == k_kind_zip) {
      argv = {"zip", "-q", "-r", archive, "."};
    } else if (kind == k_kind_arj) {
      argv = {"arj", "a", "-r", "-y", archive};
    }
    testing_support::RunResult r = testing_support::run(argv, work);
    EXPECT_EQ(0, r.status) << r.out;
    return archive;
  }
  std::string check(const std::string& archive, int kind) {
    std::unique_ptr<dos::File> opened;
    std::string why = check_repacked_archive(archive, kind, snapshot, &opened);
    // The open archive must come back exactly when there is no complaint.
    EXPECT_EQ(why.empty(), opened != nullptr);
    return why;
  }
};

const int k_kinds[] = {k_kind_zip, k_kind_arj, k_kind_arc_plus};

TEST_F(Repacked, AnArchiveOfEveryFileAsItWasPasses) {
  for (int kind : k_kinds) {
    fill(kind == k_kind_arc_plus);
    take(kind == k_kind_arc_plus);
    EXPECT_EQ("", check(pack(kind), kind)) << kind;
    // A sub/DATA.BIN left from the ARJ turn would enter the snapshot of the flat ARC tree and be
    // missing from its archive.
    testing_support::run({"rm", "-rf", work});
  }
}

/// A change after the snapshot, and what the check says of the archive.
struct Lie {
  const char* what;
  std::function<void(Repacked*, const std::string& archive)> change;
  std::string why;
};

TEST_F(Repacked, AnArchiveThatDoesNotHoldEveryFileAsItWasIsRefused) {
  const std::vector<Lie> lies = {
      {"a file the archive lacks", [](Repacked* r, const std::string&) {
         write_file(r->work + "/NEW.TXT", "new"); }, "it does not hold NEW.TXT"},
      {"a name with a control byte", [](Repacked* r, const std::string&) {
         write_file(r->work + "/A\x1B[2J", "x"); }, "it does not hold A?[2J"},
      {"other bytes of the same size", [](Repacked* r, const std::string&) {
         // Both texts are 8 bytes long, so the size check passes and only the CRC can tell them
         // apart.
         write_file(r->work + "/READ.ME", "READ ME\n"); }, "it holds READ.ME with another CRC"},
      {"another size", [](Repacked* r, const std::string&) {
         write_file(r->work + "/READ.ME", "read me!\n"); }, "it holds READ.ME with another size"},
      {"an empty archive", [](Repacked*, const std::string& a) { write_file(a, ""); }, "it is empty"},
      {"no archive", [](Repacked*, const std::string& a) { unlink(a.c_str()); },
       "the packer made no archive"},
      {"a directory", [](Repacked*, const std::string& a) {
         unlink(a.c_str()); make_dirs(a); }, "it is no regular file"},
      {"a link to the archive", [](Repacked*, const std::string& a) {
         // The link's target is a good archive, so the refusal is for the link itself.
         rename(a.c_str(), (a + ".real").c_str());
         ASSERT_EQ(0, symlink((a + ".real").c_str(), a.c_str())); }, "it is no regular file"},
  };
  for (int kind : k_kinds) {
    for (const Lie& lie : lies) {
      // The packers would otherwise add to an archive left by the turn before, or meet the
      // directory or link put in its place.
      testing_support::run({"rm", "-rf", work, t / "NEW.ZIP", t / "NEW.ARJ", t / "NEW.ARC",
                            t / "NEW.ZIP.real", t / "NEW.ARJ.real", t / "NEW.ARC.real"});
      fill(kind == k_kind_arc_plus);
      std::string archive = pack(kind);
      lie.change(this, archive);
      take(kind == k_kind_arc_plus);
      EXPECT_EQ(lie.why, check(archive, kind)) << lie.what << " " << kind;
    }
  }
}

TEST_F(Repacked, AnArchiveOfAnotherKindOrListingAFileTwiceIsRefused) {
  fill(true);
  take(false);
  EXPECT_EQ("no ARJ header where one must stand (truncated?)", check(pack(k_kind_zip), k_kind_arj));
  std::string arc = read_file(pack(k_kind_arc_plus));
  // An ARC archive ends in a two-byte mark; cut off here and put back once, it lets the same
  // entries stand twice in one listing.
  std::string entries = arc.substr(0, arc.size() - 2);
  write_file(t / "TWICE.ARC", entries + entries + arc.substr(arc.size() - 2));
  take(true);
  EXPECT_EQ("it lists DATA.BIN twice", check(t / "TWICE.ARC", k_kind_arc_plus));
}

}  // namespace
