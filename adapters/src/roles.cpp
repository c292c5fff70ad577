/*
 * Picks a role by program name and turns its DOS command line into one pack, unpack or scan.
 * role_of cuts a path down to a key of the table, and run_role calls the function behind that key.
 * The archive roles check their arguments before they look up a tool or start on an archive,
 * because the helpers index into the arguments unchecked. They then hand an Unpacker or Packer to
 * unpack_archive or pack_archive, and finish turns the Status into the exit status.
 */
#include "adapters/src/roles.h"

#include <unistd.h>

#include <map>

#include "adapters/src/command_line.h"
#include "adapters/src/library_unpack.h"
#include "adapters/src/packers.h"
#include "adapters/src/scan.h"
#include "adapters/src/tool.h"
#include "adapters/src/tool_unpack.h"
#include "adapters/src/zip_unpack.h"

namespace adapter {
namespace {

using Args = std::vector<std::string>;

// With fewer than two arguments the index would wrap around, so roles call this only after their
// command-line check is ok.
const std::string& second_last(const Args& args) { return args[args.size() - 2]; }
std::string last_dir(const Args& args) { return directory_argument(args.back()); }

bool has(const Args& args, const char* word) {
  for (const std::string& a : args) {
    if (a == word) {
      return true;
    }
  }
  return false;
}

// Runs `then` with the tools' paths once each is found.
int with_tools(const Args& names, const std::function<Status(const Args&)>& then) {
  // Paths keep the order of `names`, so callbacks pick them by position as t[0] and t[1]. The
  // first tool not found ends the role before `then` runs.
  Args paths;
  for (const std::string& name : names) {
    std::string path;
    Status s = find_tool(name, &path);
    if (!s.ok()) {
      return finish(s);
    }
    paths.push_back(path);
  }
  return finish(then(paths));
}

// "... ARCHIVE WORKDIR" unpacked by libarchive, once `checked` (the command
// line's check) is ok.
int in_process(const Args& args, const Status& checked, ArchiveFormat format, SfxRule rule,
               const std::string& signature) {
  if (!checked.ok()) {
    return finish(checked);
  }
  return finish(unpack_archive(second_last(args), last_dir(args), library_unpacker(format, rule, signature)));
}

// The ARC programs' "COMMAND ARCHIVE WORKDIR*.*", once checked.
int arc_pack(const Args& args, bool move) {
  // nomarch is looked up together with arc although it only tests the result, so nothing is packed
  // when it is missing. args[1] relies on the callers' test for exactly three arguments.
  return with_tools({"arc", "nomarch"}, [&](const Args& t) {
    return pack_archive(args[1], last_dir(args), move, arc_packer(t[0], t[1]));
  });
}

int nomarch_unpack(const Args& args) {
  return with_tools({"nomarch"}, [&](const Args& t) { return unpack_archive(args[1], last_dir(args), nomarch_unpacker(t[0])); });
}

int pkunzip(const Args& args) {
  Status s = known_switches("-d -o ARCHIVE WORKDIR", 2, {"-d", "-o"}, args);
  return finish(s.ok() ? unpack_archive(second_last(args), last_dir(args), zip_unpacker()) : s);
}

int pkzip(const Args& args) {
  Status s = known_switches("-exm -r -p NEWARCHIVE WORKDIR*.*", 2, {"-exm", "-ex", "-m", "-r", "-p"}, args);
  if (!s.ok()) {
    return finish(s);
  }
  // -ex alone leaves the work directory filled; -exm and -m both ask for the move.
  bool move = has(args, "-exm") || has(args, "-m");
  return with_tools({"zip"}, [&](const Args& t) { return pack_archive(second_last(args), last_dir(args), move, zip_packer(t[0])); });
}

int arj(const Args& args) {
  const char* forms = "x -y ARCHIVE WORKDIR | m -r -y -e1 NEWARCHIVE WORKDIR*.*";
  // The switch check gets only the words after the command. The test for an empty list keeps the
  // iterator from passing the end.
  Args rest(args.begin() + (args.empty() ? 0 : 1), args.end());
  Status s = args.size() >= 3 ? known_switches(forms, 2, {"-y", "-r", "-e1"}, rest) : usage(forms);
  std::string command = args.empty() ? "" : args[0];
  if (s.ok() && !one_of(command, {"x", "X", "m", "M", "a", "A"})) {
    s = usage(forms);
  }
  if (!s.ok()) {
    return finish(s);
  }
  return with_tools({"arj"}, [&](const Args& t) {
    if (command == "x" || command == "X") {
      return unpack_archive(second_last(args), last_dir(args), arj_unpacker(t[0]));
    }
    return pack_archive(second_last(args), last_dir(args), command == "m" || command == "M", arj_packer(t[0]));
  });
}

// The ARC programs: arc (amz to pack, xzo to unpack), pkpak (-a, -m),
// pkunpak (-r) and xarc (/o). ARC+ (method 20) has no Linux unpacker:
// nomarch refuses it, and the upload is a bad archive.
int arc(const Args& args) {
  const char* forms = "amz NEWARCHIVE WORKDIR*.* | xzo ARCHIVE WORKDIR*.*";
  if (args.size() != 3 || args[0].empty()) {
    return finish(usage(forms));
  }
  // The first letter picks the direction, and for packing an m anywhere asks for the move: amz
  // packs and then empties the work directory, xzo unpacks.
  char command = args[0][0];
  bool move = args[0].find_first_of("mM") != std::string::npos;
  if (std::string("aAmM").find(command) != std::string::npos) {
    return arc_pack(args, move);
  }
  if (std::string("xXeE").find(command) != std::string::npos) {
    return nomarch_unpack(args);
  }
  return finish(usage(forms));
}

int pkpak(const Args& args) {
  const char* form = "-a|-m NEWARCHIVE WORKDIR*.*";
  if (args.size() != 3 || !one_of(args[0], {"-a", "-A", "-m", "-M", "-ma", "-MA"})) {
    return finish(usage(form));
  }
  // Six spellings passed the check, and all but -a and -A contain an m, so they move.
  return arc_pack(args, args[0] != "-a" && args[0] != "-A");
}

int arc_unpack(const Args& args, const char* option) {
  if (args.size() != 3 || args[0] != option) {
    return finish(usage(std::string(option) + " ARCHIVE WORKDIR"));
  }
  return nomarch_unpack(args);
}

int pkunpak(const Args& args) { return arc_unpack(args, "-r"); }
int xarc(const Args& args) { return arc_unpack(args, "/o"); }

int lha(const Args& args) {
  return in_process(args, known_switches("x /m+c+ ARCHIVE WORKDIR", 2, {"x", "X", "e", "E", "/m+c+"}, args),
                    ArchiveFormat::lha, SfxRule::format_finds_it, "");
}

int rar(const Args& args) {
  Status s = known_switches("x /o+ /y /c- /std ARCHIVE WORKDIR", 2, {"x", "X", "e", "E", "/o+", "/y", "/c-", "/std"},
                            args);
  if (!s.ok()) {
    return finish(s);
  }
  return with_tools({"lsar"}, [&](const Args& t) {
    // lsar is needed although library_unpacker takes no tool path: checksums_tested wraps that
    // unpacker with it.
    Unpacker u = library_unpacker(ArchiveFormat::rar, SfxRule::behind_program, std::string("Rar!\x1a\x07", 6));
    return unpack_archive(second_last(args), last_dir(args), checksums_tested(u, t[0]));
  });
}

// "zoo xO ARCHIVE", run in the work directory.
int zoo(const Args& args) {
  const char* form = "xO ARCHIVE (in the work directory)";
  Status s = known_switches(form, 1, {"x", "xO", "xo", "e", "eO"}, args);
  // Exactly a command and an archive, which makes args[1] the archive. The work directory is not
  // on the line; it comes from getcwd, or is "." when that fails.
  if (s.ok() && args.size() != 2) {
    s = usage(form);
  }
  if (!s.ok()) {
    return finish(s);
  }
  char cwd[4096];
  std::string work = getcwd(cwd, sizeof cwd) != nullptr ? cwd : ".";
  return with_tools({"lsar", "unar"}, [&](const Args& t) { return unpack_archive(args[1], work, unar_unpacker(t[0], t[1])); });
}

// Keys must be lower case, since role_of lowers a name before the lookup. A role added here also
// appears in role_names, in the map's sorted order.
const std::map<std::string, int (*)(const Args&)>& table() {
  static const std::map<std::string, int (*)(const Args&)> roles = {
      {"arc", arc},       {"arj", arj},   {"lha", lha}, {"pkpak", pkpak}, {"pkunpak", pkunpak}, {"pkunzip", pkunzip},
      {"pkzip", pkzip},   {"rar", rar},   {"scan", run_scan}, {"xarc", xarc}, {"zoo", zoo},
  };
  return roles;
}

}  // namespace

std::string role_of(const std::string& program) {
  // Without a separator npos + 1 is 0, so the whole name stays. C:\UTIL\ARJ.EXE becomes ARJ.EXE,
  // then arj.exe, then arj.
  std::string name = program.substr(program.find_last_of("/\\") + 1);
  for (char& c : name) {
    c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  for (const char* ext : {".exe", ".com", ".bat"}) {
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ext) == 0) {
      name.resize(name.size() - 4);
    }
  }
  return table().count(name) != 0 ? name : std::string();
}

// at() throws std::out_of_range for a name outside the table, so rule out an empty result of
// role_of first.
int run_role(const std::string& role, const std::vector<std::string>& args) { return table().at(role)(args); }

const std::vector<std::string>& role_names() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> all;
    for (const auto& [name, run] : table()) {
      all.push_back(name);
    }
    return all;
  }();
  return names;
}

}  // namespace adapter
