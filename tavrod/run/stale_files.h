// Setting right what a run that was killed left: its record ("$TAVROD$.RUN")
// shows what it made under Tavrod's fixed names, which uploads carried a
// temporary name and which it had filed; its journals show the move and the
// repacks under way. Nothing that no run of Tavrod made is touched.
#pragma once

#include <string>
#include <vector>

#include "tavrod/files/run_record.h"

/// Finishes or undoes the killed run's move and repacks, removes what it
/// made (its work directory, its temporary files), gives uploads their own
/// names back, and removes the adapters' scratch directories that nobody
/// holds. Called once this run holds the upload list and its own record.
/// Returns the uploads (host paths) that the killed run had filed
/// elsewhere: those its record shows, and the one its move journal shows.
std::vector<std::string> recover_killed_run(const KilledRun& killed);

/// The first of Tavrod's fixed names in the current directory that is
/// still taken after the recovery (by a file no run of Tavrod made), or "".
std::string fixed_name_in_the_way();
