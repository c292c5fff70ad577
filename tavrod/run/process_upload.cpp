#include "tavrod/run/process_upload.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>

#include "tavrod/config/archiver_table.h"
#include "tavrod/config/config.h"
#include "tavrod/config/remap.h"
#include "tavrod/console/log.h"
#include "tavrod/console/program_tail.h"
#include "tavrod/console/run_stats.h"
#include "tavrod/console/status_screen.h"
#include "tavrod/dos/file_ops.h"
#include "tavrod/dos/host_path.h"
#include "tavrod/dos/path_text.h"
#include "tavrod/files/file_helpers.h"
#include "tavrod/files/run_record.h"
#include "tavrod/lists/description.h"
#include "tavrod/lists/file_moves.h"
#include "tavrod/lists/zip_comment.h"
#include "tavrod/run/exit_status.h"
#include "tavrod/run/repack_journal.h"
#include "tavrod/run/run_state.h"
#include "tavrod/run/upload_place.h"
#include "tavrod/run/work_dir.h"
#include "tavrod/tools/archive_commands.h"
#include "tavrod/tools/image_commands.h"
#include "tavrod/tools/kind_detect.h"
#include "tavrod/tools/repack_check.h"
#include "tavrod/tools/scan_command.h"

namespace {

/// An upload is filed away to `area`; when it cannot be moved it stays
/// with its entry in the upload area. Recorded as filed first: should the
/// run be killed once it has moved, the next run drops its entry (one that
/// stayed is still there, and keeps its entry).
UploadOutcome reject(const std::string& area, ListEntry* entry) {
  std::string local = entry->path ? *entry->path : std::string();
  remap_drive(local, false);
  if (!run_record_filed(local)) {
    run_record_intact();
    return UploadOutcome::kept;
  }
  if (move_upload(area, entry) == 0) {
    return UploadOutcome::rejected;
  }
  note_fault(k_exit_not_filed);
  ++g_run_stats.not_filed;
  return UploadOutcome::kept;
}

UploadOutcome bad_archive(const std::string& local_path, ListEntry* entry,
                          const std::string& why = "") {
  screen_printf(1, " [Bad Archive]");
  log_printf(0, "! Bad archive: %s\n", local_path.c_str());
  log_program_tail();
  if (!why.empty()) {
    log_indented(why);
  }
  ++g_run_stats.bad_archives;
  return reject(g_config.BadArcArea, entry);
}

/// Room that a work directory must still have besides the upload's size
/// for a failed unpack to count as a verdict on the upload.
const long long k_room_margin = 1 << 20;

/// A work directory that is full, read-only or gone says nothing about the
/// upload: it stays where it is, and the run's exit status tells.
UploadOutcome work_dir_failed(const std::string& local_path, bool unpacking, bool unpacker_ran = false) {
  if (unpacking) {
    log_printf(0, "! Unable to unpack %s into workpath {%s}\n", local_path.c_str(),
               g_config.WorkPath.c_str());
    // What ran out, or what went wrong, in the unpacker's words.
    if (unpacker_ran) {
      log_program_tail();
    }
  } else {
    log_printf(0, "! Workpath {%s} vanished while %s was checked\n", g_config.WorkPath.c_str(),
               local_path.c_str());
  }
  note_fault(k_exit_work_dir);
  return UploadOutcome::kept;
}

void show_history_line(const ListEntry* entry) {
  std::string first;
  if (entry->line_count > 0 && entry->lines[0].text) {
    first = entry->lines[0].text->substr(0, 45);
  }
  screen_printf(2, "\r\n%-12s %s", entry->name, first.c_str());
}

/// Identifies the upload; -1 when it cannot be opened. `*identity`: which
/// file was read.
int identify(const ListEntry* entry, const std::string& local_path, std::string* identity,
             bool* self_extracting) {
  int err = 0;
  int kind = detect_kind(local_path, &err, identity);
  const char* unopened = kind < 0 ? unopened_upload(err) : "";
  if (unopened[0] != '\0') {
    // There, but not for us now: never called missing, or the sysop looks
    // for a file that is there.
    screen_printf(1, "\r\n%-12s [%s]", entry->name, unopened);
    if (err == EWOULDBLOCK) {
      log_printf(0, "? %s is held by another program: it stays for the next run\n",
                 local_path.c_str());
    } else {
      log_printf(0, "! Unable to open {%s}: %s\n", local_path.c_str(), strerror(err));
      note_fault(k_exit_not_filed);
      ++g_run_stats.not_filed;
    }
    return -1;
  }
  if (kind < 0) {
    screen_printf(1, "\r\n%-12s [missing]", entry->name);
    log_printf(0, "? Missing file: %s\n", local_path.c_str());
    ++g_run_stats.missing_files;
    return -1;
  }
  bool sfx = kind >= SfxBit;
  *self_extracting = sfx;
  kind &= ~SfxBit;
  if (sfx) {
    screen_printf(1, "\r\n%-12s %6s SFX", entry->name, KindTags[kind]);
    log_printf(0, "%% Processing file: %s %6s SFX\n", local_path.c_str(), KindTags[kind]);
  } else {
    screen_printf(1, "\r\n%-12s %6s    ", entry->name, KindTags[kind]);
    log_printf(0, "%% Processing file: %s %6s\n", local_path.c_str(), KindTags[kind]);
  }
  ++g_run_stats.kind_counts[kind];
  show_statistics();
  return kind;
}

void add_image_info(ListEntry* entry, int width, int height, int colours) {
  if (!g_config.AddImageInfo || static_cast<int16_t>(width + height + colours) == 0 ||
      entry->line_count >= 254) {
    return;
  }
  if (entry->line_count > 0 && !entry->lines[entry->line_count - 1].text) {
    --entry->line_count;
  }
  char text[64];
  snprintf(text, sizeof text, "[%dx%dx%d]", width, height, colours);
  // An upload that stayed in the upload list has its line from a run before.
  for (int i = 0; i < entry->line_count; ++i) {
    if (entry->lines[i].text && *entry->lines[i].text == text) {
      return;
    }
  }
  entry->lines[entry->line_count].text = std::string(text);
  entry->lines[entry->line_count].kind = 0;
  ++entry->line_count;
}

/// A repack under the upload's own name (ZIP into ZIP) would let the packer
/// change the only copy: the upload is set aside beside itself first, the
/// packer makes a new file, and the old form stays until the new one has
/// proved itself. Recorded, so that the run after a killed one puts it back.
struct SetAside {
  std::string own;
  std::string aside;
  bool active = false;
};

const char* const k_set_aside_name = "$TAVROD$.OLD";

bool set_aside(const std::string& upload, SetAside* s) {
  dos::PathParts parts = dos::split_path(upload);
  s->own = upload;
  s->aside = parts.drive + parts.dir + k_set_aside_name;
  run_record_setting_aside(s->own, s->aside);
  if (dos::rename_no_replace(s->own, s->aside) != 0) {
    run_record_aside_settled(s->own);
    return false;
  }
  s->active = true;
  return true;
}

/// The new form stays and the old one goes, or the old one comes back.
void settle_aside(SetAside* s, bool keep_new) {
  if (!s->active) {
    return;
  }
  if (keep_new) {
    dos::remove_file(s->aside);
  } else {
    if (dos::link_type(s->own) != dos::FileType::Missing) {
      dos::remove_file(s->own);
    }
    if (dos::rename_no_replace(s->aside, s->own) != 0) {
      return;  // the record still shows it: the next run puts it back
    }
  }
  run_record_aside_settled(s->own);
}

/// Why an upload of directories only, or of nothing, stays as it is: no
/// fault of the upload or the packer.
const char* const k_nothing_to_repack = "it holds no file";

/// Runs the packer once the old form is safe: beside it (a new name) or set
/// aside (the same name). True when a new archive was made and proved
/// itself; otherwise `*refused` says why, unless the packer itself failed.
bool pack_and_prove(const std::string& local_path, const std::string& target, int kind,
                    int target_kind, bool beside, std::string* refused, bool* recorded,
                    SetAside* aside) {
  RepackProof proof;
  *refused = note_repack_proof(g_config.WorkPath, local_path, target_kind, &proof);
  if (!refused->empty()) {
    return false;
  }
  if (proof.snapshot.files.empty()) {
    *refused = k_nothing_to_repack;
    return false;
  }
  // Beside the upload, the new archive is recorded first, so that the run
  // after a killed one takes a half-made one away; a self-extracting
  // upload's old form stays even when its new one is listed.
  bool replaces = beside && kind != target_kind;
  if (beside && !(*recorded = repack_journal_begin(local_path, target, !replaces))) {
    return false;
  }
  if (!beside && !set_aside(local_path, aside)) {
    *refused = "the upload could not be set aside while it is repacked";
    return false;
  }
  if (repack_upload(target, target_kind) != 0) {
    return false;
  }
  *refused = prove_repack(target, target_kind, proof);
  return refused->empty();
}

/// Repacks into RepackType. False when the upload stays in its old form.
/// A packer's exit code proves nothing: the new archive must list every
/// file that the work directory held before the packer moved them, and
/// take the old upload's mode and owner, before it stands for the upload;
/// a refused one goes again and the old form stays. The old form of a
/// repack into another kind goes once the new one is listed (see
/// repack_journal.h); under its own name, once the new one has proved itself.
bool repack(ListEntry* entry, int* kind, std::string& list_form_path, std::string& local_path) {
  int target_kind = g_config.RepackType;
  std::string target = repack_target(list_form_path);
  std::string target_host;
  dos::FileType there = dos::link_type(target, &target_host);
  bool beside = target_host != dos::host_path(local_path);
  // Packing into another upload's archive would change that upload; a
  // link there, even one to nothing, is not ours to replace.
  bool occupied = beside && there != dos::FileType::Missing;
  std::string refused = occupied ? "another file stands there" : "";
  bool recorded = false;
  SetAside aside;
  bool packed = !occupied && pack_and_prove(local_path, target, *kind, target_kind, beside,
                                            &refused, &recorded, &aside);
  if (!packed && beside && !occupied && dos::link_type(target) != dos::FileType::Missing) {
    // Nothing was at the target before the packer ran (else it is occupied).
    dos::remove_file(target);
  }
  settle_aside(&aside, packed);
  if (!packed) {
    if (recorded) {
      repack_journal_cancel();
    }
    if (refused == k_nothing_to_repack) {
      log_printf(0, "? Nothing to repack in %s (%s): it stays as it is\n", local_path.c_str(),
                 refused.c_str());
      return false;
    }
    if (!refused.empty()) {
      log_printf(0, "! Repack into %s refused: %s\n", target.c_str(), refused.c_str());
    }
    log_printf(0, "! Error repacking %s to %s\n", local_path.c_str(), RepackNames[target_kind]);
    log_program_tail();
    return false;
  }
  // An ARC packer dates its archive by the newest file it holds: the new
  // form is dated now, as the other packers' are, and its entry with it.
  dos::set_file_time_now(target);
  // A name field that is not the file's name (a line of another shape,
  // whose size or first word reads as the name) is no name to change.
  bool named_by_path = dos::equal_no_case(strip_path(list_form_path).substr(0, sizeof entry->name - 1),
                                          entry->name);
  change_extension(list_form_path, KindExtensions[target_kind]);
  screen_printf(1, "\xFB");
  *kind = target_kind;
  if (named_by_path) {
    std::string name = entry->name;
    change_extension(name, KindExtensions[target_kind]);
    snprintf(entry->name, sizeof entry->name, "%s", name.c_str());
  }
  entry->path = list_form_path;
  local_path = target;
  return true;
}

void edit_gif_comment(const std::string& local_path) {
  if (g_config.AddGifComment) {
    if (add_gif_comment(local_path, g_config.GifCommentFile) != 0) {
      log_printf(0, "? Unable to add GIF comment\n");
    } else {
      screen_printf(1, "#");
    }
  }
  if (g_config.RemoveGifComment) {
    if (remove_gif_comment(local_path) != 0) {
      log_printf(0, "? Unable to remove GIF comment\n");
    } else {
      screen_printf(1, "#");
    }
  }
}

void edit_zip(const std::string& local_path) {
  int result = edit_zip_comment(local_path, g_config.StripComment ? "" : g_config.CommentFile);
  if (result == 0) {
    screen_printf(1, "#");
    return;
  }
  log_printf(0, g_config.StripComment ? "? Unable to strip ZIP comment: "
                                      : "? Unable to add ZIP comment: ");
  switch (result) {
    case 1:
      log_printf(0, ".ZIP file not found\n");
      break;
    case 2:
      log_printf(0, "Comment file not found\n");
      break;
    case 4:
      log_printf(0, "Unable to read file\n");
      break;
    case 6:
      log_printf(0, "Comment file longer than 65535 bytes with CR LF line ends\n");
      break;
    case 7:
      log_printf(0, "Unable to write the archive (a full disk?); it is as it was\n");
      break;
    case 8:
      log_printf(0, "Unable to write the archive\n");
      log_printf(0, "! %s could not be put back as it was: it is damaged\n", local_path.c_str());
      note_fault(k_exit_not_filed);
      break;
    default:
      log_printf(0, "Unknown error #%d\n", result);
      break;
  }
}

/// What was unpacked and scanned must be what is filed, whatever the
/// verdict: an upload written again or replaced since it was opened stays
/// for the next run, which checks what it holds now. `size` and `time` get
/// what the look saw.
bool changed_while_checked(const std::string& local_path, const std::string& identity,
                           long long* size = nullptr, dos::FileTime* time = nullptr) {
  long long seen_size = 0;
  dos::FileTime seen_time;
  if (dos::file_identity(local_path, &seen_size, &seen_time) == identity) {
    if (size != nullptr) {
      *size = seen_size;
      *time = seen_time;
    }
    return false;
  }
  screen_printf(1, " [changed]");
  log_printf(0, "? %s changed while it was checked: it stays for the next run\n",
             local_path.c_str());
  return true;
}

UploadOutcome abort_run() {
  break_requested.store(true);
  abort_requested = true;
  return UploadOutcome::aborted;
}

/// Scans what the work directory holds: no outcome when it is clean.
std::optional<UploadOutcome> scan_outcome(const std::string& local_path, const std::string& identity,
                                          ListEntry* entry) {
  int verdict = scan_work_dir(g_config.WorkPrefix);
  // What was scanned is gone, or was never all there: no clean verdict.
  if (verdict != 1 && work_dir_gone()) {
    return work_dir_failed(local_path, false);
  }
  if (verdict == -1) {
    if (scan_exit_status == -1) {
      log_printf(0, "! Unable to locate SCAN: %s\n", g_config.ScanUtil.c_str());
    } else {
      log_printf(0, "! SCAN Aborted with errorlevel %d.\n", scan_exit_status);
      log_program_tail();
    }
    return abort_run();
  }
  if (verdict == 1) {
    if (changed_while_checked(local_path, identity)) {
      return UploadOutcome::kept;
    }
    screen_printf(1, " [Infected]");
    ++g_run_stats.viruses_found;
    log_printf(0, "! Virus Found in file: %s\n", local_path.c_str());
    return reject(g_config.InfectedArea, entry);
  }
  return std::nullopt;
}

/// The program part of a self-extracting upload is what a caller runs, and
/// its unpacker leaves it behind: the upload is scanned whole first, as a
/// copy in the empty work directory, which is empty again before the unpack.
std::optional<UploadOutcome> scan_program_part(const std::string& local_path,
                                               const std::string& identity, ListEntry* entry) {
  std::string copy;
  if (copy_into_work_dir(local_path, &copy) != 0) {
    return work_dir_failed(local_path, true);
  }
  std::optional<UploadOutcome> scanned = scan_outcome(local_path, identity, entry);
  if (dos::remove_file(copy) != 0 && dos::link_type(copy) != dos::FileType::Missing) {
    log_printf(0, "! Unable to remove {%s} before %s is unpacked\n", copy.c_str(), local_path.c_str());
    note_fault(k_exit_work_dir);
    return scanned ? scanned : UploadOutcome::kept;
  }
  return scanned;
}

}  // namespace

bool run_record_intact() {
  static bool said = false;
  int err = run_record_error();
  if (err == 0) {
    return true;
  }
  if (!said) {
    said = true;
    log_printf(0, "! Unable to write {%s}: %s; no upload is filed without it\n",
               run_record_host().c_str(), strerror(err));
    note_fault(k_exit_list);
  }
  return false;
}

UploadOutcome process_upload(ListEntry* entry, std::string& list_form_path, std::string& local_path) {
  show_history_line(entry);
  std::string identity;
  bool self_extracting = false;
  int kind = identify(entry, local_path, &identity, &self_extracting);
  if (kind < 0) {
    return UploadOutcome::kept;
  }
  if (self_extracting && !g_config.NoScan) {
    std::optional<UploadOutcome> program = scan_program_part(local_path, identity, entry);
    if (program) {
      return *program;
    }
  }

  int unpacked = unpack_upload(local_path, kind);
  if (unpacked == k_unpack_no_resources) {
    // Every upload after it would fare the same: the run stops, and the
    // uploads stay listed for a run on a machine with room to work.
    log_printf(0, "! Unable to unpack %s: no process slot or memory was free to run the unpacker\n",
               local_path.c_str());
    log_program_tail();
    return abort_run();
  }
  if (unpacked == k_unpack_not_started) {
    // A missing tool is no verdict on the upload: it stays, as a missing file does.
    log_printf(0, "! Unable to locate unpacker: %s\n", g_config.UnpackUtil[kind].c_str());
    // What it said, if it ran at all (an adapter without its tool, a
    // loader that could not map the program).
    log_program_tail();
    return UploadOutcome::kept;
  }
  // A failed unpack on a work directory that is gone or full says nothing
  // about the upload (our adapters tell; another unpacker only fails).
  if (unpacked == k_unpack_no_room ||
      (unpacked != 0 &&
       (work_dir_gone() || work_dir_short_of_room(file_size(local_path) + k_room_margin)))) {
    return work_dir_failed(local_path, true, kind != k_kind_unknown && !is_image_kind(kind));
  }
  std::string odd;
  bool plain = unpacked == 0 && work_dir_is_plain(&odd);
  // A walk that went through found the directory there.
  if (!plain && unpacked == 0 && work_dir_gone()) {
    return work_dir_failed(local_path, false);
  }
  if (!plain) {
    std::string why = !odd.empty() ? "what it unpacked holds more than files and directories: " + odd
                      : unpacked != 0 && file_size(local_path) == 0 ? "the upload is empty"
                                                                     : "";
    return changed_while_checked(local_path, identity) ? UploadOutcome::kept
                                                        : bad_archive(local_path, entry, why);
  }

  if (!g_config.NoImages) {
    int width = 0, height = 0, colours = 0;
    int image = test_image(local_path, kind, &width, &height, &colours);
    if (image == -1) {
      if (image_exit_status == -1) {
        log_printf(0, "! Unable to locate Image Utility: %s\n", g_config.ImageUtil.c_str());
      } else {
        // It ran, and failed as no test does: what it said tells why.
        log_printf(0, "! Image Utility %s aborted with errorlevel %d.\n", g_config.ImageUtil.c_str(),
                   image_exit_status);
        log_program_tail();
      }
      return abort_run();
    }
    if (image == 1) {
      if (changed_while_checked(local_path, identity)) {
        return UploadOutcome::kept;
      }
      screen_printf(1, " [Bad Image]");
      log_printf(0, "! Bad Image: %s\n", local_path.c_str());
      log_program_tail();
      ++g_run_stats.bad_archives;
      return reject(g_config.BadArcArea, entry);
    }
    if (image == 0) {
      add_image_info(entry, width, height, colours);
    }
  }

  if (!g_config.NoScan) {
    std::optional<UploadOutcome> scanned = scan_outcome(local_path, identity, entry);
    if (scanned) {
      return *scanned;
    }
  }

  long long size = 0;
  dos::FileTime time;
  if (changed_while_checked(local_path, identity, &size, &time)) {
    return UploadOutcome::kept;
  }
  screen_printf(1, " [OK]");
  if (g_config.UseDiz && import_description(g_config.WorkPath, entry) == 0) {
    screen_printf(1, "@");
  }
  // The look that proved the upload unchanged gives its size and date,
  // unless an edit below may have changed it since.
  bool edited = false;
  if (g_config.RepackEnabled && kind != k_kind_unknown && !is_image_kind(kind)) {
    repack(entry, &kind, list_form_path, local_path);
    edited = true;
  }
  if (!g_config.NoImages && kind == k_kind_gif &&
      (g_config.AddGifComment || g_config.RemoveGifComment)) {
    edit_gif_comment(local_path);
    edited = true;
  }
  if (!g_config.CommentFile.empty() && kind == k_kind_zip) {
    edit_zip(local_path);
    edited = true;
  }
  if (g_config.AddSizeDate || entry->date[0] != '\0') {
    if (edited) {
      file_size_and_date(local_path, &entry->size, entry->date);
    } else {
      entry->size = size;
      file_date_of(time, entry->date);
    }
  }
  return UploadOutcome::accepted;
}
