#include "adapters/src/tool_unpack.h"

#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "adapters/src/limits.h"
#include "adapters/src/self_extracting.h"
#include "adapters/src/signals.h"
#include "adapters/src/tool.h"
#include "adapters/src/tool_listings.h"
#include "adapters/src/tree_check.h"
#include "adapters/src/volumes.h"
#include "adapters/src/zoo_chain.h"

namespace adapter {
namespace {

// PKPAK's stub ends here, whatever its header says.
constexpr uint64_t k_pkpak_stub_end = 7716;

/// The name the tool is given: a link in the staging directory with a name
/// of our own, so that no tool reads a pattern or an option in the upload's.
Status tool_input(const Upload& upload, const Staging& staging, const std::string& name, std::string* input) {
  *input = staging.path + "/" + name;
  if (symlinkat(absolute_path(upload.path).c_str(), staging.fd, name.c_str()) != 0) {
    return fail(k_no_room, "cannot create a file in " + staging.path);
  }
  return {};
}

Status listed_by(const std::vector<std::string>& argv, const Upload& upload,
                 std::vector<ListedEntry> (*parse)(const std::string&), std::vector<ListedEntry>* entries,
                 std::string* said = nullptr) {
  ToolCall call;
  call.argv = argv;
  call.capture = true;
  call.memory_limit = k_reader_memory_limit;
  ToolEnd end = run_tool(call);
  if (!started(end).ok()) {
    return started(end);
  }
  if (end.stopped) {
    return stopped_by_signal();
  }
  if (end.status != 0) {
    return fail(k_bad, "cannot read the archive " + upload.path);
  }
  *entries = parse(end.out);
  if (said != nullptr) {
    *said = end.out;
  }
  return {};
}

/// The archive behind a self-extracting program's stub, from `offset` to the
/// end, copied into the staging directory as `name`: the tools read only an
/// archive that starts at the start of its file.
Status copy_behind_stub(const Upload& upload, const Staging& staging, uint64_t offset,
                        const std::string& name, std::string* input) {
  struct stat st;
  if (fstat(upload.fd, &st) != 0) {
    return fail(k_bad, "cannot read " + upload.path);
  }
  *input = staging.path + "/" + name;
  int out = openat(staging.fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  off_t from = static_cast<off_t>(offset);
  size_t left = static_cast<size_t>(st.st_size) - offset;
  while (out >= 0 && left > 0) {
    ssize_t n = sendfile(out, upload.fd, &from, left);
    if (n <= 0) {
      break;
    }
    left -= static_cast<size_t>(n);
  }
  if (out < 0 || close(out) != 0 || left != 0) {
    return fail(k_no_room, "cannot copy the archive of " + upload.path);
  }
  return {};
}

// A self-extracting ARC program: nomarch wants the archive alone.
Status arc_input(const Upload& upload, const Staging& staging, std::string* input) {
  uint64_t end = program_end(upload.fd);
  if (end == 0) {
    return tool_input(upload, staging, "in.arc", input);
  }
  for (uint64_t offset : {end, k_pkpak_stub_end}) {
    if (holds_at(upload.fd, offset, "\x1a")) {
      return copy_behind_stub(upload, staging, offset, "behind-stub.arc", input);
    }
  }
  return fail(k_bad, "no ARC archive behind the program " + upload.path);
}

/// A ZOO archive, or the one behind a self-extracting program (its tag 20
/// bytes into the archive), which lsar finds only at the start of a file.
Status zoo_input(const Upload& upload, const Staging& staging, std::string* input) {
  uint64_t end = program_end(upload.fd);
  if (end != 0 && holds_at(upload.fd, end + 20, "\xdc\xa7\xc4\xfd")) {
    return copy_behind_stub(upload, staging, end, "behind-stub.zoo", input);
  }
  return tool_input(upload, staging, "in.zoo", input);
}

}  // namespace

Status extract_with(std::vector<std::string> argv, const std::string& cwd, const Upload& upload,
                    const UnpackTarget& target) {
  ToolCall call;
  call.argv = std::move(argv);
  call.cwd = cwd;
  call.file_limit = std::max<uint64_t>(target.limit, 1);
  call.memory_limit = k_reader_memory_limit;
  bool over = false;
  bool full = false;
  call.watch = [&] {
    over = bytes_below(target.out_fd) > target.limit;
    full = !over && free_bytes(target.out_fd) < k_full_below;
    return !over && !full;
  };
  ToolEnd end = run_tool(call);
  if (!started(end).ok()) {
    return started(end);
  }
  if (over || (end.status != 0 && bytes_below(target.out_fd) > target.limit)) {
    return over_the_limit(target.limit);
  }
  if (full) {
    return fail(k_no_room, "the work directory is full: could not unpack " + upload.path);
  }
  if (end.stopped) {
    return stopped_by_signal();
  }
  if (end.status != 0) {
    return write_failed(target, "could not unpack " + upload.path);
  }
  return {};
}

Unpacker arj_unpacker(const std::string& arj) {
  Unpacker u;
  u.list = [arj](Upload* upload, const Staging& staging, std::vector<ListedEntry>* entries) {
    // arj unpacks the first volume of a set and says it is fine.
    if (arj_is_volume(upload->fd)) {
      return refused_volume(upload->path);
    }
    std::string broken = arj_name_with_control(upload->fd);
    if (!broken.empty()) {
      return refused_archive(upload->path, "the entry \"" + broken.substr(0, broken.find_first_of("\r\n")) +
                                               "...\" has a control character in its name");
    }
    Status s = tool_input(*upload, staging, "in.arj", &upload->input);
    // -ja1 keeps the archive's comment out (BBS comments number lines too).
    std::string said;
    s = s.ok() ? listed_by({arj, "v", "-ja1", upload->input}, *upload, parse_arj_listing, entries, &said) : s;
    // arj lists and unpacks the last chapter only: the files of the others
    // would be neither unpacked nor scanned.
    if (s.ok() && arj_chapters(said) > 1) {
      s = refused_archive(upload->path, "it holds several chapters, and arj unpacks only the last one");
    }
    for (const ListedEntry& e : *entries) {
      if (s.ok() && !e.name.empty() && e.name[0] == '.') {
        s = fail(k_bad, "arj cannot unpack a name that begins with \".\"");
      }
    }
    return s;
  };
  u.extract = [arj](const Upload& upload, const UnpackTarget& target) {
    return extract_with({arj, "x", "-y", upload.input, target.out + "/"}, target.staging->path, upload, target);
  };
  return u;
}

Unpacker nomarch_unpacker(const std::string& nomarch) {
  Unpacker u;
  u.list = [nomarch](Upload* upload, const Staging& staging, std::vector<ListedEntry>* entries) {
    Status s = arc_input(*upload, staging, &upload->input);
    return s.ok() ? listed_by({nomarch, "-lU", upload->input}, *upload, parse_nomarch_listing, entries) : s;
  };
  u.extract = [nomarch](const Upload& upload, const UnpackTarget& target) {
    return extract_with({nomarch, "-U", upload.input}, target.out, upload, target);
  };
  return u;
}

// Never "unar -f": it writes an entry named "..\x" outside the target. -nr
// keeps an archive inside the archive packed, as the DOS unpacker left it.
Unpacker unar_unpacker(const std::string& lsar, const std::string& unar) {
  Unpacker u;
  u.list = [lsar](Upload* upload, const Staging& staging, std::vector<ListedEntry>* entries) {
    Status s = zoo_input(*upload, staging, &upload->input);
    s = s.ok() ? check_zoo_chain(upload->input) : s;
    return s.ok() ? listed_by({lsar, "-ja", "-nr", upload->input}, *upload, parse_lsar_listing, entries) : s;
  };
  u.extract = [unar](const Upload& upload, const UnpackTarget& target) {
    return extract_with({unar, "-q", "-nr", "-D", "-s", "-k", "skip", "-o", target.out, upload.input},
                        target.staging->path, upload, target);
  };
  return u;
}

Unpacker checksums_tested(Unpacker inner, const std::string& lsar) {
  Unpacker u = inner;
  u.list = [inner, lsar](Upload* upload, const Staging& staging, std::vector<ListedEntry>* entries) {
    Status s = inner.list(upload, staging, entries);
    std::string input;
    s = s.ok() ? tool_input(*upload, staging, "in.test", &input) : s;
    if (!s.ok()) {
      return s;
    }
    ToolCall call;
    call.argv = {lsar, "-t", "-nr", input};
    call.capture = true;
    call.memory_limit = k_reader_memory_limit;
    ToolEnd end = run_tool(call);
    if (!started(end).ok()) {
      return started(end);
    }
    if (end.stopped) {
      return stopped_by_signal();
    }
    // Only a failed checksum is a verdict: an archive that lsar cannot read
    // at all is left to libarchive, which read it.
    if (end.out.find("Checksum failed") != std::string::npos) {
      return refused_archive(upload->path, "an entry's data fails its checksum");
    }
    return Status{};
  };
  return u;
}

}  // namespace adapter
