// What the tests of kestrivo's own files need: the users to run as, and a
// record of a whole tree to show that nothing in it changed.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace kestrivo_testing {

/// The test's own user, and nobody (65534) too when that is root.
std::vector<uid_t> test_users();

/// Gives `path` and everything below it to `uid` (and the group of the
/// same number); nothing happens for the test's own user.
void give_tree(const std::string& path, uid_t uid);

/// Runs `body` in a child as `uid`; its return value is the exit status.
testing_support::RunResult run_as(uid_t uid, const std::function<int()>& body);

/// Every entry below `path`: name, type, mode, owner, and its bytes or the
/// target of a link. Two records are equal only when nothing changed.
std::string tree_record(const std::string& path);

/// Something that may have a name that kestrivo writes, made at `path`;
/// links lead to the file `outside`, or to `outside` + ".none", which is
/// not there.
struct Obstacle {
  const char* what;
  std::function<void(const std::string& path, const std::string& outside)> make;
  bool plain_file;  // a regular file of one name
};

/// One of each kind: a directory with a file inside, a link to a file, a
/// link to nothing, a FIFO, a second name of a file, a device (where the
/// test may make one, else a link to /dev/null), and a plain file of
/// another program.
std::vector<Obstacle> obstacles();

}  // namespace kestrivo_testing
