// The places a run depends on: drives, areas, the work directory, the
// directory of the temporary files, the log.
#include <cstdlib>
#include <cstring>

#include "tavrod/config/config.h"
#include "tavrod/config/own_files_check.h"
#include "tavrod/config/work_path_check.h"
#include "tavrod/dos/file_ops.h"
#include "tavrod/dos/host_path.h"
#include "tavrod/files/run_record.h"
#include "tavrod/lists/zip_comment.h"
#include "tavrod/run/check_report.h"
#include "tavrod/run/stale_files.h"
#include "tavrod/run/work_dir.h"

namespace {

bool is_dir(const dos::PlaceInfo& place) { return place.type == dos::FileType::Directory; }

/// One area: its list's directory must be there (or be made by the run)
/// and writable, since uploads and lists are written into it.
void check_area(CheckReport* report, const char* name, const std::string& list,
                const char* unset_note, bool may_be_made) {
  // With a null note an unset area is passed over in silence; otherwise the note tells what
  // becomes of the uploads without it.
  if (list.empty()) {
    if (unset_note != nullptr) {
      check_line(report, Verdict::ok, std::string(name) + ": not set: " + unset_note);
    }
    return;
  }
  std::string what = std::string(name) + " " + list + ": ";
  dos::PlaceInfo dir = dos::probe_place(directory_of(list));
  if (dir.type == dos::FileType::Missing) {
    // Only one missing level is accepted: for a list in C:\A\B, a missing B passes if A is a
    // writable directory, but a missing A makes it a problem.
    dos::PlaceInfo parent = dos::probe_place(directory_of(directory_of(list)));
    if (may_be_made && is_dir(parent) && parent.writable) {
      check_line(report, Verdict::ok, what + place_text(dir) + ": the run makes it");
    } else {
      check_line(report, Verdict::problem, what + place_text(dir));
    }
    return;
  }
  if (!is_dir(dir) || !dir.writable) {
    check_line(report, Verdict::problem, what + place_text(dir));
    return;
  }
  dos::PlaceInfo file = dos::probe_place(list);
  // The directory alone is not enough: a link, a directory or a device under the list's name is a
  // problem, while a missing list is fine.
  if (file.is_link || (file.type != dos::FileType::Missing && file.type != dos::FileType::Regular)) {
    check_line(report, Verdict::problem, what + "its list " + place_text(file));
    return;
  }
  check_line(report, Verdict::ok,
             what + place_text(dir) +
                 (file.type == dos::FileType::Missing ? "; no list yet" : "; list there"));
}

}  // namespace

void check_drives(CheckReport* report) {
  std::string problem = dos::drive_table_problem();
  if (!problem.empty()) {
    // Drops the first word of the message. Without a space, find gives npos and npos + 1 wraps to
    // 0, so the whole text is kept.
    check_line(report, Verdict::problem, problem.substr(problem.find(' ') + 1));
    return;
  }
  const char* table = std::getenv("TAVROD_DRIVES");
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    // Letters without a directory are simply not in the table and get no line.
    if (dos::drive_root(letter).empty()) {
      continue;
    }
    std::string drive = std::string(1, letter) + ":";
    // The separator makes this the drive's root: "C:" alone would name no directory on it.
    dos::PlaceInfo root = dos::probe_place(drive + "\\");
    std::string note = table == nullptr ? " (TAVROD_DRIVES is not set)" : "";
    check_line(report, is_dir(root) ? Verdict::ok : Verdict::problem,
               "Drive " + drive + " " + place_text(root) + note);
  }
}

void check_areas(CheckReport* report) {
  bool move_mode = g_config.ProcessMode == 0;
  // The upload list's directory is the one area that must be there already; the other three may be
  // made by the run.
  check_area(report, "UploadArea", g_config.UploadArea, nullptr, false);
  // Only in mode 0 is an unset MoveArea passed without a line; in the other modes the note
  // explains that uploads stay where they are.
  check_area(report, "MoveArea", g_config.MoveArea,
             move_mode ? nullptr : "accepted uploads stay and become visible", true);
  check_area(report, "BadArcArea", g_config.BadArcArea,
             "bad archives and bad images are deleted", true);
  check_area(report, "InfectedArea", g_config.InfectedArea, "infected uploads are deleted", true);
}

void check_work_dir(CheckReport* report, const std::string& config_file) {
  if (g_config.WorkPath.empty()) {
    return;
  }
  std::string what = "WorkPath " + g_config.WorkPath + ": ";
  std::string problem = work_path_problem(g_config, config_file);
  // The second test is asked only when the first finds nothing, so at most one reason is printed.
  // Either one ends the check before the directory itself is probed.
  if (problem.empty()) {
    problem = work_dir_problem();
  }
  if (!problem.empty()) {
    check_line(report, Verdict::problem, what + problem);
    return;
  }
  dos::PlaceInfo dir = dos::probe_place(g_config.WorkPath);
  if (dir.type == dos::FileType::Missing) {
    // A missing work directory is no problem as long as its parent would let it be made; otherwise
    // the line describes the parent too, since the cause lies there.
    dos::PlaceInfo parent = dos::probe_place(directory_of(g_config.WorkPath));
    bool makeable = is_dir(parent) && parent.writable;
    check_line(report, makeable ? Verdict::ok : Verdict::problem,
               what + place_text(dir) +
                   (makeable ? ": made for each upload" : "; its parent " + place_text(parent)));
    return;
  }
  bool usable = is_dir(dir) && dir.writable;
  check_line(report, usable ? Verdict::ok : Verdict::problem,
             what + place_text(dir) + (usable ? ": used as it is" : ""));
}

void check_temp_dir(CheckReport* report) {
  dos::PlaceInfo here = dos::probe_place(".");
  // The probe was made on ".", which would tell the reader nothing, so the full name of the
  // directory is shown instead.
  here.host = dos::current_directory();
  std::string text = "Temporary files ($TAVROD$.TMP and others): " + place_text(here);
  if (!is_dir(here) || !here.writable) {
    check_line(report, Verdict::problem, text);
    return;
  }
  // A rename cannot cross file systems, so a new list made here could not simply be moved over the
  // old one. This is only a note and does not change the verdict.
  if (!g_config.UploadArea.empty() && !dos::same_file_system(".", g_config.UploadArea)) {
    text += "; another file system than the upload list, so the new list is copied beside it";
  }
  check_line(report, Verdict::ok, text);
  // A file under one of the run's own names stops every run, unless a
  // killed run's record shows it for its own: then the next run clears it.
  KilledRun killed;
  bool record = run_record_peek(&killed);
  // A file under the record's name that cannot be read as a record is a problem of its own. The
  // check stops here, because without a record nothing tells whose the other files are.
  if (!record && dos::link_type(k_run_record) != dos::FileType::Missing) {
    check_line(report, Verdict::problem,
               std::string("{") + k_run_record + "} is in the way: it is no record of Tavrod's");
    return;
  }
  std::string in_the_way = fixed_name_in_the_way();
  if (!in_the_way.empty()) {
    // The same leftover file is judged by the record: with one it is a warning and a run can go,
    // without one it is a problem and the check fails.
    check_line(report, record ? Verdict::warning : Verdict::problem,
               "{" + in_the_way + "} " +
                   (record ? "was left by a killed run: the next run clears it away"
                           : "is in the way: no run of Tavrod made it"));
  }
}

void check_own_files(CheckReport* report, const std::string& config_file) {
  std::string problem = own_files_problem(g_config, config_file);
  if (!problem.empty()) {
    check_line(report, Verdict::problem, problem);
  }
}

namespace {

/// A comment file that cannot be read costs the uploads their stamp.
void check_comment_file(CheckReport* report, const char* what, const std::string& path,
                        const char* without) {
  // Every outcome but a readable regular file is a warning, never a problem, and ends with the
  // text of what happens to the uploads without the comment.
  if (path.empty()) {
    check_line(report, Verdict::warning, std::string(what) + ": not set: " + without);
    return;
  }
  std::string text = std::string(what) + " " + path + ": ";
  dos::PlaceInfo file = dos::probe_place(path);
  if (file.type == dos::FileType::Regular && file.readable) {
    check_line(report, Verdict::ok, text + place_text(file));
    return;
  }
  check_line(report, Verdict::warning, text + place_text(file) + ": " + without);
}

}  // namespace

void check_comment_files(CheckReport* report) {
  // With StripComment set the comment file plays no part, so it is not looked at.
  if (!g_config.CommentFile.empty() && !g_config.StripComment) {
    std::string text;
    // The text is converted in full because the limit holds for the CR LF form: 65,000 bytes with
    // 1,000 bare line feeds among them become 66,000 and are too long. Any other result goes to
    // check_comment_file, which probes the path and so can name the reason when the file cannot be
    // opened.
    if (zip_comment_text(g_config.CommentFile, &text) == 6) {
      check_line(report, Verdict::warning,
                 "ZIP comment file " + g_config.CommentFile +
                     ": longer than the 65535 bytes of a ZIP comment with CR LF line ends: "
                     "ZIP uploads get no comment");
    } else {
      check_comment_file(report, "ZIP comment file", g_config.CommentFile,
                         "ZIP uploads get no comment");
    }
  }
  if (g_config.AddGifComment) {
    check_comment_file(report, "GIF comment file", g_config.GifCommentFile,
                       "GIF uploads keep their comments");
  }
}

// A log that cannot be written is at most a warning, since the run goes on without one.
void check_log_file(CheckReport* report) {
  if (g_config.LogFile.empty()) {
    check_line(report, Verdict::ok, "Log: not set (LOGFILE): the run keeps no log");
    return;
  }
  std::string what = "Log " + g_config.LogFile + ": ";
  dos::PlaceInfo log = dos::probe_place(g_config.LogFile);
  // A link is not accepted as the log, even when it leads to a writable file; it ends at the last
  // warning.
  if (log.type == dos::FileType::Regular && !log.is_link && log.writable) {
    check_line(report, Verdict::ok, what + place_text(log));
    return;
  }
  if (log.type == dos::FileType::Missing && !log.is_link) {
    // Only a log that is not there yet depends on its directory, which must exist and be writable
    // for the run to make the file.
    dos::PlaceInfo dir = dos::probe_place(directory_of(g_config.LogFile));
    if (is_dir(dir) && dir.writable) {
      check_line(report, Verdict::ok, what + place_text(log) + ": the run makes it");
      return;
    }
    check_line(report, Verdict::warning,
               what + place_text(log) + "; its directory " + place_text(dir) +
                   ": the run keeps no log");
    return;
  }
  // Reached by links, with or without a target, by files this user may not write and by anything
  // that is not a regular file.
  check_line(report, Verdict::warning, what + place_text(log) + ": the run keeps no log");
}
