// Process-wide run state, shared by the entry, the processing loop and the
// upload pipeline.
#pragma once

#include <atomic>
#include <string>

/// Set by the break handler at any moment; read after each upload.
extern std::atomic<bool> break_requested;
static_assert(std::atomic<bool>::is_always_lock_free, "the break flag is set from a signal handler");

/// The stop is an abort (a required program could not be run), not a break.
extern bool abort_requested;

/// Temporary files that the shut-down handler deletes if they are still
/// there. Recorded only once this run has created and locked them.
extern std::string temp_list_path;
extern std::string sort_temp_path;
