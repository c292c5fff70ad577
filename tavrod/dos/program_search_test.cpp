#include "tavrod/dos/program_search.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "tavrod/dos/host_path.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::set_mode;
using testing_support::TempDir;
using testing_support::write_file;

// mkdir(2) itself: the tests set PATH to directories without mkdir.
void make_dirs(const std::string& path) { ASSERT_EQ(0, mkdir(path.c_str(), 0755)) << path; }

void executable(const std::string& path) {
  write_file(path, "#!/bin/sh\nexit 0\n");
  set_mode(path, 0755);
}

/// An environment variable set for one test, put back afterwards.
struct ScopedEnv {
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    const char* old = std::getenv(name);
    had_ = old != nullptr;
    old_ = had_ ? old : "";
    setenv(name, value.c_str(), 1);
    dos::reset_host_mapping();
  }
  ~ScopedEnv() {
    if (had_) {
      setenv(name_, old_.c_str(), 1);
    } else {
      unsetenv(name_);
    }
    dos::reset_host_mapping();
  }
  const char* name_;
  bool had_;
  std::string old_;
};

// An adapters directory, two PATH directories and a drive C: of their own.
class ProgramSearch : public testing::Test {
 protected:
  ProgramSearch()
      : libexec_("TAVROD_LIBEXEC", t_ / "libexec"),
        path_("PATH", t_ / "bin1" + ":" + t_ / "bin2"),
        drives_("TAVROD_DRIVES", "C=" + t_.path) {
    make_dirs(t_ / "libexec");
    make_dirs(t_ / "bin1");
    make_dirs(t_ / "bin2");
    make_dirs(t_ / "TOOLS");
  }
  TempDir t_;
  ScopedEnv libexec_;
  ScopedEnv path_;
  ScopedEnv drives_;
};

TEST_F(ProgramSearch, BareNamesOnPathThenAdaptersForDosNames) {
  executable(t_ / "libexec/pkunzip");
  executable(t_ / "bin2/pkunzip");
  executable(t_ / "bin2/kestrivo");
  executable(t_ / "bin2/unzip");
  executable(t_ / "bin1/SCAN.EXE");
  executable(t_ / "bin2/scan");
  struct Case {
    const char* name;
    std::string found;
  };
  const Case cases[] = {
      {"PKUNZIP.EXE", t_ / "libexec/pkunzip"},  // the adapter wins over PATH
      {"pkunzip.exe", t_ / "libexec/pkunzip"},
      {"KESTRIVO.EXE", t_ / "bin2/kestrivo"},  // no adapter: PATH
      {"Kestrivo.Com", t_ / "bin2/kestrivo"},
      {"unzip", t_ / "bin2/unzip"},
      {"pkunzip", t_ / "bin2/pkunzip"},    // a name without extension: PATH only
      {"SCAN.EXE", t_ / "bin1/SCAN.EXE"},  // as written first
      {"UNZIP", ""},                       // no DOS extension: not lowered
      {"UNZIP.ZIP", ""},
      {"MISSING.EXE", ""},
      {".EXE", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.found, dos::find_program(c.name)) << c.name;
  }
}

TEST_F(ProgramSearch, NameWithDirectoryIsTriedOnlyThere) {
  executable(t_ / "TOOLS/arj");
  executable(t_ / "TOOLS/Rar.exe");
  executable(t_ / "libexec/arj");
  executable(t_ / "bin1/zoo");
  struct Case {
    std::string name;
    std::string found;
  };
  const Case cases[] = {
      {"C:\\TOOLS\\ARJ.EXE", t_ / "TOOLS/arj"},
      {"C:\\TOOLS\\RAR.EXE", t_ / "TOOLS/Rar.exe"},  // as written, without regard to case
      {t_ / "TOOLS/arj", t_ / "TOOLS/arj"},
      {t_ / "TOOLS/ARJ.COM", t_ / "TOOLS/arj"},
      {"C:\\TOOLS\\ZOO.EXE", ""},            // not on PATH, nor in the adapters
      {"C:\\TOOLS\\ARJ", t_ / "TOOLS/arj"},  // DOS names match without regard to case
      {"C:\\TOOLS\\ARJ.BIN", ""},            // no DOS extension to drop
      {"D:\\TOOLS\\ARJ.EXE", ""},            // a drive without a host directory
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.found, dos::find_program(c.name)) << c.name;
  }
}

TEST_F(ProgramSearch, OnlyExecutableRegularFilesCount) {
  write_file(t_ / "bin1/lha", "#!/bin/sh\n");  // not executable
  executable(t_ / "bin2/lha");
  make_dirs(t_ / "bin1/zoo");  // a directory
  executable(t_ / "bin2/zoo");
  make_dirs(t_ / "libexec/ha");
  EXPECT_EQ(t_ / "bin2/lha", dos::find_program("lha"));
  EXPECT_EQ(t_ / "bin2/zoo", dos::find_program("ZOO.EXE"));
  EXPECT_EQ("", dos::find_program("HA.EXE"));
}

TEST(AdaptersDirectory, BesideTheProgramWithoutTheVariable) {
  ScopedEnv unset("TAVROD_LIBEXEC", "");
  std::string dir = dos::adapters_directory();
  EXPECT_NE(std::string::npos, dir.find("/../libexec/tavrod")) << dir;
  EXPECT_EQ(0u, dir.find('/'));
}

}  // namespace
