#include "tavrod/tools/repack_check.h"

#include <cstring>
#include <map>
#include <set>

#include "tavrod/dos/file_ops.h"
#include "tavrod/config/archive_type.h"
#include "tavrod/dos/path_text.h"
#include "tavrod/dos/tree.h"
#include "tavrod/tools/archive_listing.h"

namespace {

/// A name from inside an upload, fit for a log line.
std::string printable(const std::string& name) {
  std::string out;
  for (char c : name) {
    out += static_cast<unsigned char>(c) < 0x20 || c == '\x7F' ? '?' : c;
  }
  return out;
}

/// Why the listing does not hold every file of the snapshot, or "".
std::string compare(const ArchiveListing& listing, const WorkSnapshot& snapshot) {
  std::map<std::string, const ListedFile*> listed;
  for (const ListedFile& f : listing.files) {
    if (!listed.emplace(f.name, &f).second) {
      return "it lists " + printable(f.name) + " twice";
    }
  }
  bool crc16 = listing.crc == ListedCrc::arc_crc16;
  for (const SnapshotFile& want : snapshot.files) {
    auto it = listed.find(want.name);
    if (it == listed.end()) {
      return "it does not hold " + printable(want.name);
    }
    const ListedFile& have = *it->second;
    if (have.size != want.size) {
      return "it holds " + printable(want.name) + " with another size";
    }
    if (have.crc != (crc16 ? want.arc_crc16 : want.crc32)) {
      return "it holds " + printable(want.name) + " with another CRC";
    }
  }
  return "";
}

}  // namespace

std::string check_repacked_archive(const std::string& archive, int kind,
                                   const WorkSnapshot& snapshot,
                                   std::unique_ptr<dos::File>* opened) {
  opened->reset();
  dos::FileType type = dos::link_type(archive);
  if (type == dos::FileType::Missing) {
    return "the packer made no archive";
  }
  std::unique_ptr<dos::File> file;
  if (type == dos::FileType::Regular) {
    file = dos::open_file(archive, "rb", dos::k_share_deny_none);
  }
  if (!file || !dos::names_file(archive, *file)) {
    return "it is no regular file";
  }
  if (file->size() <= 0) {
    return "it is empty";
  }
  ArchiveBytes bytes(file.get());
  ArchiveListing listing;
  std::string err;
  if (!list_archive(kind, &bytes, &listing, &err)) {
    return err;
  }
  std::string missing = compare(listing, snapshot);
  if (missing.empty()) {
    *opened = std::move(file);
  }
  return missing;
}

namespace {

/// A DOS name: at most eight characters, a dot and three more, none of
/// them a blank, a control character or one DOS keeps for itself.
bool is_dos_name(const std::string& name) {
  for (unsigned char c : name) {
    if (c < 0x21 || std::strchr("\"*+,/:;<=>?[\\]|", c) != nullptr) {
      return false;
    }
  }
  size_t dot = name.find('.');
  if (dot == std::string::npos) {
    return !name.empty() && name.size() <= 8;
  }
  return dot > 0 && dot <= 8 && name.size() - dot - 1 <= 3 && name.find('.', dot + 1) == std::string::npos;
}

/// An ARC archive holds files with DOS names only: a directory, even an
/// empty one, would be lost from it, and another name, or two names that
/// differ only in case, would come out as another file on DOS, or as one.
/// "" or why not.
std::string arc_cannot_hold(const std::string& work_path) {
  std::string why;
  std::set<std::string> names;
  dos::walk_tree(work_path, [&](const std::string& relative, const dos::DirEntry& entry) {
    if (entry.type == dos::FileType::Directory) {
      why = "an ARC archive cannot hold directories";
    } else if (!is_dos_name(entry.name)) {
      why = "an ARC archive holds DOS names only, and " + relative + " is none";
    } else if (!names.insert(dos::upper_case(entry.name)).second) {
      why = "an ARC archive holds DOS names only, and two names differ only in case (" +
            entry.name + ")";
    }
    return why.empty();
  });
  return why;
}

}  // namespace

std::string note_repack_proof(const std::string& work_path, const std::string& upload, int kind,
                              RepackProof* proof) {
  std::string err;
  if (!take_work_snapshot(work_path, kind == k_kind_arc_plus, &proof->snapshot, &err)) {
    return err;
  }
  // An upload of no file has nothing to repack, whatever the kind.
  if (kind == k_kind_arc_plus && !proof->snapshot.files.empty()) {
    std::string why = arc_cannot_hold(work_path);
    if (!why.empty()) {
      return why;
    }
  }
  if (dos::get_file_owner(upload, &proof->owner) != 0) {
    return "the old upload's mode and owner cannot be read";
  }
  return "";
}

std::string prove_repack(const std::string& archive, int kind, const RepackProof& proof) {
  std::unique_ptr<dos::File> opened;
  std::string why = check_repacked_archive(archive, kind, proof.snapshot, &opened);
  if (why.empty() && dos::set_file_owner(opened.get(), proof.owner) != 0) {
    why = "it cannot take the old upload's mode and owner";
  }
  return why;
}
