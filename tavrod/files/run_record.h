// What a run makes under Tavrod's own fixed names, so that Tavrod deletes,
// empties or renames back only what a run of Tavrod made: "$TAVROD$.RUN" in
// the current directory, locked for as long as the run lives, gets one line
// for each step below before (and after) it is taken. A record that nobody
// holds was left by a run that was killed; the next run reads it, sets right
// what it shows, and only then makes its own.
//
// Every path is given in DOS form and kept as an absolute host path, so the
// record stays true when the current directory changes. Without an open
// record (a tool run outside a run of Tavrod) every step is a no-op.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

extern const char* const k_run_record;

/// What a killed run's record showed, each name in its last state.
struct KilledRun {
  /// Something made under a fixed name and not removed again: `made` with
  /// its identity, or only about to be made (`since_ns`, the time of the
  /// intent). `found` marks a work directory that was there, empty, before
  /// that run: it is emptied, never removed.
  struct Thing {
    std::string host;
    bool made = false;
    bool found = false;
    dev_t dev = 0;
    ino_t ino = 0;
    long long since_ns = 0;
  };
  std::vector<Thing> things;
  /// Uploads that carried a temporary name when the run was killed: the
  /// temporary host name and the upload's own.
  struct Rename {
    std::string temporary;
    std::string own;
  };
  std::vector<Rename> renames;
  /// Uploads set aside for a repack under their own name: the set-aside
  /// file is the upload, whatever stands under its own name now.
  std::vector<Rename> set_aside;
  /// Uploads filed elsewhere (moved or deleted) since the upload list was
  /// last replaced: a list that still names them is stale there.
  std::vector<std::string> filed;
  /// Of those, the identity of the file that was filed, where it was
  /// recorded (filed_identity_text).
  std::map<std::string, std::string> filed_identity;
};

/// How a filed upload's identity is recorded.
std::string filed_identity_text(dev_t dev, ino_t ino);

enum class RecordOpen { opened, held, in_the_way, failed };

/// Opens this run's record. A record that nobody holds is read into
/// `*killed` and taken over, with the steps it left open, in one write; one that another run holds gives `held` (try
/// again under the LOCK rules); a name taken by something that is no record
/// of Tavrod's (a directory, a link, another program's file) gives
/// `in_the_way`, and nothing is changed; one that cannot be made (a
/// read-only or full directory) gives `failed` with `*err`.
RecordOpen run_record_open(KilledRun* killed, int* err);

/// The killed run's open steps, which the record took over, are set right:
/// called once the recovery is done.
void run_record_recovered(const KilledRun& killed);

/// Reads the record in the current directory into `*killed` without taking
/// it over or changing it, whoever holds it: a look for --check. False when
/// there is none, or what stands there is no record of Tavrod's.
bool run_record_peek(KilledRun* killed);

/// Removes this run's record; harmless when repeated.
void run_record_close();

/// A file this run made is left behind on purpose (a new list that could
/// not take the old one's place): the record stays, so that the next run
/// knows the file for its own and clears it away.
void run_record_keep();

/// True while this run holds its record.
bool run_record_is_open();

/// The steps. `making` goes before a fixed name is made, `made` after (with
/// what now stands there), `gone` after it is removed again or when making
/// it failed. With `is_host`, `path` is the absolute host path already (as
/// dos::absolute_host gave it), and is not mapped again.
void run_record_making(const std::string& path, bool is_host = false);
void run_record_made(const std::string& path, bool is_host = false);
void run_record_gone(const std::string& path, bool is_host = false);
/// The work directory was there, empty, before this run.
void run_record_found(const std::string& path);
/// An upload takes a temporary name, and later its own back.
void run_record_renaming(const std::string& own, const std::string& temporary);
void run_record_renamed_back(const std::string& own);
/// An upload is set aside for a repack under its own name, and later put
/// back or given up for its new form.
void run_record_setting_aside(const std::string& own, const std::string& aside);
void run_record_aside_settled(const std::string& own);
/// An upload has been filed elsewhere; the upload list has been replaced.
/// False when the record cannot be written (now or before): the upload must
/// not go, since a killed run's list would name it where it is not.
bool run_record_filed(const std::string& path, bool is_host = false);
/// `upload_list` has its new form: the uploads filed from its directory
/// leave the record, those of another configuration's list stay.
void run_record_listed(const std::string& upload_list);

/// The errno of the first step that could not be written (a full disk, a
/// file size limit), 0 while every step is; the host path of the record.
int run_record_error();
const std::string& run_record_host();

/// True when what stands at `thing.host` now is what the killed run made
/// there: the same identity, or, for one it was only about to make, an
/// object of the right kind made since then.
bool killed_run_made(const KilledRun::Thing& thing, bool directory);
