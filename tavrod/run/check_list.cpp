// The upload list as a run would find it, and one line for each upload it
// lists. The list is only read, under the lock a run takes, and let go.
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "tavrod/config/archive_type.h"
#include "tavrod/config/config.h"
#include "tavrod/dos/file.h"
#include "tavrod/dos/path_text.h"
#include "tavrod/dos/program_search.h"
#include "tavrod/files/file_helpers.h"
#include "tavrod/lists/list_entry.h"
#include "tavrod/run/check_report.h"
#include "tavrod/run/upload_place.h"
#include "tavrod/tools/kind_detect.h"
#include "tavrod/tools/launcher.h"

namespace {

// One finding, held back until the line with the number of entries has been printed.
struct UploadLine {
  Verdict verdict;
  std::string text;
};

/// What a run would do with one listed upload.
UploadLine look_at_upload(const ListEntry& entry, const std::string& upload_dir) {
  UploadPlace place = place_of_upload(*entry.path, upload_dir);
  std::string what = strip_path(place.local) + ": ";
  // Tested before the file is looked at: in this mode an unmarked entry gives no warning even when
  // its file is missing.
  if (g_config.ProcessMode == 1 && !entry.marked) {
    return {Verdict::ok, what + "not marked with \"*\": left alone"};
  }
  if (dos::equal_no_case(place.local, g_config.UploadArea)) {
    return {Verdict::ok, what + "the upload list itself"};
  }
  std::string refused = upload_refused(place);
  if (!refused.empty()) {
    return {Verdict::warning, what + refused + ": not processed"};
  }
  int err = 0;
  int kind = detect_kind(place.local, &err);
  // An empty text with a negative kind falls through to the "missing" line below; the other
  // failures to open are told apart by err.
  std::string unopened = kind < 0 ? unopened_upload(err) : "";
  // A lock held by another program may be gone by the time of a run, so it is a warning, while
  // other failures to open count as problems and fail the check.
  if (err == EWOULDBLOCK && !unopened.empty()) {
    return {Verdict::warning, what + "in use by another program (" + place.local + "): it stays listed"};
  }
  if (!unopened.empty()) {
    return {Verdict::problem,
            what + unopened + " (" + place.local + "): " + std::strerror(err) + ": it stays listed"};
  }
  if (kind < 0) {
    return {Verdict::warning, what + "missing (" + place.local + "): it stays listed"};
  }
  // Negative kinds have returned by now, so this comparison sees only the flag. The bit must go
  // before kind serves as an index into the tags and UnpackUtil.
  bool sfx = kind >= SfxBit;
  kind &= ~SfxBit;
  std::string text = what + "present, " + kind_name(kind) + (sfx ? " SFX" : "") + ", " +
                     std::to_string(file_size(place.local)) + " bytes";
  // Only the first word is looked up as a program; the rest are its arguments. A kind with no
  // unpacker set gives no words and passes without a warning.
  std::vector<std::string> words = split_command(g_config.UnpackUtil[kind]);
  if (kind != k_kind_unknown && !is_image_kind(kind) && !words.empty() &&
      dos::find_program(words[0]).empty()) {
    return {Verdict::warning, text + "; its unpacker " + words[0] + " is not found: it stays listed"};
  }
  return {Verdict::ok, text};
}

}  // namespace

void check_upload_list(CheckReport* report) {
  const std::string& list = g_config.UploadArea;
  if (list.empty()) {
    return;
  }
  std::string what = "Upload list " + list + ": ";
  dos::PlaceInfo place = dos::probe_place(list);
  // No list is a normal state and passes. A link to nothing also has the type Missing, but goes on
  // to the next test and is a problem there.
  if (place.type == dos::FileType::Missing && !place.is_link) {
    check_line(report, Verdict::ok,
               what + place_text(place) + ": a run ends with \"Exiting, nothing to do.\"");
    return;
  }
  // A link is refused even when it leads to a regular file.
  if (place.is_link || place.type != dos::FileType::Regular) {
    check_line(report, Verdict::problem, what + place_text(place));
    return;
  }
  int err = 0;
  // As the run opens it: under LOCK OFF no lock is asked for; under LOCK
  // WAIT a held one is waited for, and only a note.
  std::unique_ptr<dos::File> in = dos::open_file(
      list, "rt", g_config.LockOff ? dos::k_share_deny_none : dos::k_share_deny_all, &err);
  // After the warning the list is opened again without asking for a lock, so that its uploads can
  // still be looked at. If that fails too, err holds the new reason and the test below reports it.
  if (!in && err == EWOULDBLOCK && g_config.LockWait) {
    check_line(report, Verdict::warning,
               what + place.host + ": locked by another program: a run waits for it (LOCK WAIT " +
                   std::to_string(g_config.LockWaitSeconds) + ")");
    in = dos::open_file(list, "rt", dos::k_share_deny_none, &err);
  }
  if (!in) {
    check_line(report, Verdict::problem,
               what + place.host + ": " +
                   (err == EWOULDBLOCK ? "locked by another program" : std::strerror(err)));
    return;
  }
  in->set_ctrl_z(dos::CtrlZ::LastByteOnly);
  std::string upload_dir = upload_dir_of(list);
  std::vector<UploadLine> uploads;
  ListEntry* entry = list_entry_new();
  // -1 ends the list. Other results that are not 0, and entries without a path, name no upload and
  // are not counted. The one entry object serves for the whole list, so it is cleared after each
  // read, skipped ones included.
  for (int result; (result = list_entry_read(entry, in.get())) != -1;) {
    if (result == 0 && entry->path) {
      uploads.push_back(look_at_upload(*entry, upload_dir));
    }
    list_entry_clear(entry);
  }
  list_entry_free(entry);
  // Closes the list, and with it gives up a lock taken above, before anything is printed about the
  // uploads.
  in.reset();
  check_line(report, Verdict::ok,
             what + place_text(place) + ", lockable, " + std::to_string(uploads.size()) +
                 (uploads.size() == 1 ? " entry" : " entries"));
  for (const UploadLine& upload : uploads) {
    check_line(report, upload.verdict, "  " + upload.text);
  }
}
