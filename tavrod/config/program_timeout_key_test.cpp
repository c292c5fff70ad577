/*
 * Runs a table of PROGRAM TIMEOUT lines through the configuration reader and compares the printed
 * text and the exit status: the stored seconds after a good line, the error report after a bad
 * one.
 */
#include "tavrod/config/program_timeout_key.h"

#include <gtest/gtest.h>

#include "tavrod/config/config_test_runner.h"

namespace {

using config_test::ConfigDir;
using config_test::k_base_lines;
using config_test::k_header;

// Its text follows the header after a good reading; a bad line is expected to give the report
// alone.
std::string timeout_setting() { return std::to_string(g_config.ProgramTimeout); }

TEST(ProgramTimeoutKey, SecondsZeroForNoLimitAndNothingElse) {
  struct Case {
    const char* line;  // after the base lines; "" for none
    const char* out;   // the setting read, or the error line (status 2)
    bool good;
  };
  const Case cases[] = {
      {"", "900", true},
      {"PROGRAM TIMEOUT 60", "60", true},
      {"program timeout 0", "0", true},
      {"PROGRAM TIMEOUT 120  ", "120", true},
      {"PROGRAM TIMEOUT 999999999", "999999999", true},
      {"PROGRAM TIMEOUT 1000000000", "[005] Error: PROGRAM TIMEOUT 1000000000\n", false},
      {"PROGRAM TIMEOUT 15m", "[005] Error: PROGRAM TIMEOUT 15m\n", false},
      {"PROGRAM TIMEOUT -1", "[005] Error: PROGRAM TIMEOUT -1\n", false},
      {"PROGRAM TIMEOUT", "[005] Error: PROGRAM TIMEOUT\n", false},
      {"PROGRAM_TIMEOUT 60", "[005] Error: PROGRAM_TIMEOUT 60\n", false},
  };
  ConfigDir d;
  for (const Case& c : cases) {
    std::string line = c.line;
    config_test::ConfigRun r =
        d.read(k_base_lines + (line.empty() ? "" : line + "\r\n"), timeout_setting);
    EXPECT_EQ(std::string(k_header) + c.out, r.out) << c.line;
    EXPECT_EQ(c.good ? 0 : 2, r.status) << c.line;
  }
}

}  // namespace
