// The check pipeline for one listed upload.
#pragma once

#include <string>

#include "tavrod/lists/list_entry.h"

/// accepted: every check passed; kept: the upload stays in the upload area
/// with its entry (missing, no unpacker, or it could not be moved away);
/// rejected: moved (or deleted) to the bad-archive or infected area with its
/// entry; aborted: a required program could not be run, the run stops.
enum class UploadOutcome { accepted, kept, rejected, aborted };

/// Runs the upload through identification, unpacking, image test, scan,
/// description, repack, GIF and ZIP comments, size and date. May rewrite
/// `list_form_path` and `local_path` (after a repack).
UploadOutcome process_upload(ListEntry* entry, std::string& list_form_path, std::string& local_path);

/// False, after a "!" line the first time, once the run's record could not
/// be written: no upload may be filed, and the walk stops before the next.
bool run_record_intact();
