// One volume of a multi-volume set holds part of the set's files: every
// volume is a bad archive, so that nothing is scanned or repacked from part
// of a file.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "adapters/adapter_run.h"
#include "adapters/archive_fixtures.h"
#include "tests/support/test_support.h"

namespace {

using adapter_run::Dirs;
using adapter_run::run_adapter;
using adapter_run::tree;
using testing_support::read_file;
using testing_support::run;
using testing_support::write_file;
using Lines = std::vector<std::string>;

const std::string k_said = ": it is one volume of a multi-volume set, which holds only part of its files\n";

std::string random_bytes(size_t n) {
  std::mt19937 gen(23);
  std::string out(n, '\0');
  for (char& c : out) {
    c = static_cast<char>(gen() & 0xff);
  }
  return out;
}

struct Volume {
  std::string name;
  std::string adapter;
  std::string bytes;
};

void expect_refused(const std::vector<Volume>& volumes) {
  for (const Volume& v : volumes) {
    SCOPED_TRACE(v.name);
    Dirs d;
    write_file(d.upload + "/UPLOAD", v.bytes);
    Lines form = v.adapter == "arj" ? Lines{"x", "-y"}
                 : v.adapter == "rar" ? Lines{"x", "/o+", "/y", "/c-", "/std"}
                                      : Lines{"-d", "-o"};
    form.push_back(d.upload + "/UPLOAD");
    form.push_back(d.work);
    auto r = run_adapter(v.adapter, form);
    EXPECT_EQ(1, r.status) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("refused the archive " + d.upload + "/UPLOAD" + k_said)) << r.out;
    EXPECT_EQ(Lines{}, tree(d.work));
  }
}

// arj says the first volume is fine ("Continued on next volume").
TEST(Volume, EveryVolumeOfARealArjSetIsABadArchive) {
  testing_support::TempDir t;
  write_file(t / "BIG.BIN", random_bytes(120000));
  ASSERT_EQ(0, run({"arj", "a", "-y", "-v50K", t / "VOL.ARJ", "BIG.BIN"}, t.path).status);
  std::vector<Volume> volumes;
  for (const char* name : {"VOL.ARJ", "VOL.A01", "VOL.A02"}) {
    volumes.push_back({name, "arj", read_file(t / name)});
  }
  expect_refused(volumes);
}

TEST(Volume, EveryPieceOfARealSplitZipIsABadArchive) {
  testing_support::TempDir t;
  write_file(t / "BIG.BIN", random_bytes(120000));
  ASSERT_EQ(0, run({"zip", "-q", "-s", "64k", t / "S.zip", "BIG.BIN"}, t.path).status);
  expect_refused({{"S.z01", "pkunzip", read_file(t / "S.z01")}, {"S.zip", "pkunzip", read_file(t / "S.zip")}});
}

// The first volume of a RAR set, its one file whole: libarchive reads it.
TEST(Volume, ARarVolumeIsABadArchiveEvenWithWholeFiles) {
  const std::vector<fixtures::Entry> whole = {{"WHOLE.TXT", "whole\r\n"}};
  expect_refused({{"first volume", "rar", fixtures::rar_volume(whole, 0x0001 | 0x0100)},
                  {"later volume", "rar", fixtures::rar_volume(whole, 0x0001)},
                  {"self-extracting", "rar", fixtures::dos_stub() + fixtures::rar_volume(whole, 0x0001)}});
}

}  // namespace
