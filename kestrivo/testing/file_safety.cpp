/*
 * Plants awkward files, runs a test body as a chosen user and turns a directory tree into text, so
 * that a test can compare the tree before and after. test_users picks the uids, give_tree hands
 * files over while the caller may still change owners, and run_as switches user only in a child,
 * so the caller keeps its rights. The record comes from one recursive walk that appends to a
 * single string.
 */
#include "kestrivo/testing/file_safety.h"

#include <dirent.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

namespace kestrivo_testing {
namespace {

const uid_t k_nobody = 65534;

void record_entry(const std::string& path, const std::string& name, std::string* out) {
  struct stat st;
  // lstat describes a link itself; stat would follow it and hide a link that had replaced a file.
  if (lstat(path.c_str(), &st) != 0) {
    *out += name + " missing\n";
    return;
  }
  char head[96];
  std::snprintf(head, sizeof head, " %o %u:%u", static_cast<unsigned>(st.st_mode),
                static_cast<unsigned>(st.st_uid), static_cast<unsigned>(st.st_gid));
  *out += name + head;
  if (S_ISLNK(st.st_mode)) {
    char target[4096];
    // readlink adds no terminator, so the count sets the length; on failure (-1) the target is
    // recorded as empty.
    ssize_t n = readlink(path.c_str(), target, sizeof target);
    *out += " -> " + std::string(target, n > 0 ? static_cast<size_t>(n) : 0) + "\n";
  } else if (S_ISREG(st.st_mode)) {
    *out += " [" + testing_support::read_file(path) + "]\n";
  } else if (S_ISDIR(st.st_mode)) {
    *out += "\n";
    std::vector<std::string> names;
    if (DIR* d = opendir(path.c_str())) {
      while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n != "." && n != "..") {
          names.push_back(n);
        }
      }
      closedir(d);
    }
    // readdir promises no order; without the sort, equal trees could give different records.
    std::sort(names.begin(), names.end());
    for (const std::string& n : names) {
      record_entry(path + "/" + n, name + "/" + n, out);
    }
  } else {
    *out += "\n";
  }
}

}  // namespace

std::vector<uid_t> test_users() {
  std::vector<uid_t> users = {getuid()};
  if (getuid() == 0) {
    users.push_back(k_nobody);
  }
  return users;
}

void give_tree(const std::string& path, uid_t uid) {
  if (uid == getuid()) {
    return;
  }
  std::string owner = std::to_string(uid) + ":" + std::to_string(uid);
  // -h changes a link's own owner, not its target's.
  testing_support::run({"chown", "-R", "-h", owner, "--", path});
}

testing_support::RunResult run_as(uid_t uid, const std::function<int()>& body) {
  return testing_support::run_in_child([&] {
    // Groups go first: once setuid has given up root, the process may no longer change them.
    if (uid != getuid() && (setgroups(0, nullptr) != 0 || setgid(uid) != 0 || setuid(uid) != 0)) {
      _exit(125);
    }
    int status = body();
    // _exit does not flush stdio, so output still buffered in the child would be lost.
    fflush(stdout);
    _exit(status);
  });
}

std::string tree_record(const std::string& path) {
  std::string out;
  record_entry(path, ".", &out);
  return out;
}

std::vector<Obstacle> obstacles() {
  using testing_support::write_file;
  return {
      {"a directory",
       [](const std::string& p, const std::string&) {
         testing_support::make_dirs(p);
         write_file(p + "/inside", "kept");
       },
       false},
      {"a link to a file",
       [](const std::string& p, const std::string& outside) { ASSERT_EQ(0, symlink(outside.c_str(), p.c_str())); },
       false},
      {"a link to nothing",
       [](const std::string& p, const std::string& outside) {
         ASSERT_EQ(0, symlink((outside + ".none").c_str(), p.c_str()));
       },
       false},
      {"a FIFO", [](const std::string& p, const std::string&) { ASSERT_EQ(0, mkfifo(p.c_str(), 0666)); }, false},
      {"a second name of a file",
       [](const std::string& p, const std::string& outside) { ASSERT_EQ(0, link(outside.c_str(), p.c_str())); },
       false},
      {"a device",
       [](const std::string& p, const std::string&) {
         // Making a device node takes privilege; without it a link to the same null device (1, 3)
         // is used.
         if (mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
           ASSERT_EQ(0, symlink("/dev/null", p.c_str()));
         }
       },
       false},
      {"another program's file",
       [](const std::string& p, const std::string&) { write_file(p, "another program's data"); }, true},
  };
}

}  // namespace kestrivo_testing
