#include "adapters/src/packers.h"

#include "adapters/src/signals.h"
#include "adapters/src/tool.h"

namespace adapter {
namespace {

// `quiet`: what the tool prints is left out (a test's "ok" for every file).
Status run_packer(std::vector<std::string> argv, const std::string& work, bool quiet = false) {
  ToolCall call;
  call.argv = std::move(argv);
  call.cwd = work;
  call.capture = quiet;
  ToolEnd end = run_tool(call);
  if (!started(end).ok()) {
    return started(end);
  }
  if (end.stopped) {
    return stopped_by_signal();
  }
  return end.status == 0 ? Status{} : fail(k_bad, "");
}

}  // namespace

Packer zip_packer(const std::string& zip) {
  Packer p;
  p.extension = "zip";
  // "./", not ".": zip takes a file named "-" that it finds under "." for
  // its standard input, and stores nothing of it.
  p.pack = [zip](const std::string& archive, const std::string& work, const std::vector<WorkFile>&) {
    return run_packer({zip, "-r", "-y", "-q", archive, "./"}, work);
  };
  p.contents = zip_contents;
  return p;
}

Packer arj_packer(const std::string& arj) {
  Packer p;
  p.extension = "arj";
  p.accept = [](const std::vector<WorkFile>& files) {
    for (const WorkFile& f : files) {
      if (f.rel[0] == '.') {
        return fail(k_bad, "arj cannot pack a name that begins with \".\"");
      }
    }
    return Status{};
  };
  // -a1: directories and links as themselves (without it arj follows a link
  // to a directory and leaves out what it reached twice); -2h: hard links as
  // plain files, since arj cannot unpack its own link entries; -jt1: arj
  // tests the archive's data against its CRCs before it ends.
  p.pack = [arj](const std::string& archive, const std::string& work, const std::vector<WorkFile>&) {
    return run_packer({arj, "a", "-r", "-y", "-a1", "-2h", "-jt1", archive}, work);
  };
  p.contents = arj_contents;
  return p;
}

Packer arc_packer(const std::string& arc, const std::string& nomarch) {
  Packer p;
  p.extension = "arc";
  p.accept = [](const std::vector<WorkFile>& files) {
    for (const WorkFile& f : files) {
      if (f.rel.find('/') != std::string::npos) {
        return fail(k_bad, "an ARC archive cannot hold subdirectories");
      }
    }
    return Status{};
  };
  // "w": skip a name longer than 8.3 instead of asking forever. Each name
  // behind "./", which arc drops as it stores the name: "@L" alone would
  // have arc read L.CMD as a list of files to pack, from anywhere. Then
  // nomarch tests what arc wrote.
  p.pack = [arc, nomarch](const std::string& archive, const std::string& work, const std::vector<WorkFile>& files) {
    std::vector<std::string> argv = {arc, "aw", archive};
    for (const WorkFile& f : files) {
      if (f.kind != FileKind::directory) {
        argv.push_back("./" + f.rel);
      }
    }
    Status s = run_packer(argv, work);
    return s.ok() ? run_packer({nomarch, "-t", archive}, work, true) : s;
  };
  p.contents = arc_contents;
  return p;
}

}  // namespace adapter
