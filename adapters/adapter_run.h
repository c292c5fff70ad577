// Running the built adapters from $TAVROD_LIBEXEC, as Tavrod's program search
// finds them, and looking at what they left behind.
#pragma once

#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace adapter_run {

/// The adapters' directory: $TAVROD_LIBEXEC, else ../libexec/tavrod beside
/// the built programs, where Tavrod's program search looks too.
std::string libexec_dir();

/// libexec_dir()/name.
std::string adapter(const std::string& name);

/// Runs an adapter with `args` in `cwd`, with extra "NAME=value" entries.
testing_support::RunResult run_adapter(const std::string& name, const std::vector<std::string>& args,
                                       const std::vector<std::string>& env = {},
                                       const std::string& cwd = "");

/// Every entry below `dir` as "relative/path TYPE" (find's %y: f, d, l, ...),
/// sorted; empty when `dir` holds nothing.
std::vector<std::string> tree(const std::string& dir);

/// True when `program` can be found on PATH.
bool have_program(const std::string& program);

/// A work directory and an upload directory inside one temporary directory,
/// with `work` ending in "/" as Tavrod passes it.
struct Dirs {
  Dirs();
  testing_support::TempDir tmp;
  std::string work;    // tmp/work/
  std::string upload;  // tmp/up
};

}  // namespace adapter_run
