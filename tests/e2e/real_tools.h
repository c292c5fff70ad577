// Running the built tavrod with the default program names, so that the
// adapters of the build stand in for the DOS archivers and the scanner,
// with ClamAV reading an EICAR signature made on the spot.
#pragma once

#include <string>
#include <vector>

#include "tests/e2e/bbs_fixture.h"

namespace e2e {

/// The EICAR test file.
std::string eicar();

/// Drops the fixture's fake programs from the configuration and writes an
/// EICAR signature database; returns the environment of a run with the
/// build's adapters and kestrivo.
std::vector<std::string> use_real_tools(Bbs* bbs);

/// Every entry below `dir` as "relative/path TYPE" (f, d, l, p, ...), sorted.
std::vector<std::string> tree(const std::string& dir);

/// What a run may leave behind by mistake anywhere below `dir`: the work
/// directory, temporary lists and the adapters' scratch directories.
std::vector<std::string> leftovers(const std::string& dir);

}  // namespace e2e
