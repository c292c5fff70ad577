// Exit statuses and the one-line reports of the adapters. A step that fails
// returns a Status; only main turns it into a message and an exit.
#pragma once

#include <string>

namespace adapter {

constexpr int k_ok = 0;
/// A refused or failed archive: Tavrod files the upload as a bad archive, or
/// keeps its old form after a failed repack.
constexpr int k_bad = 1;
/// A command line or setting that the adapter does not take; for the
/// scanner also a scan that could not be done.
constexpr int k_usage = 2;
constexpr int k_infected = 13;
/// The work directory could not take the files (gone, read-only, full, or a
/// file met the caller's size limit): no verdict on the archive.
constexpr int k_no_room = 75;
/// A tool could not be started: the machine had no process slot, memory or
/// descriptor for it (EX_OSERR). No verdict on the archive or the scan.
constexpr int k_os_error = 71;
/// A tool that is not installed, or that cannot be run.
constexpr int k_no_tool = 127;

struct Status {
  int code = k_ok;
  std::string message;  // without the adapter's name; empty when there is nothing to say
  bool ok() const { return code == k_ok; }
};

inline Status fail(int code, std::string message) { return Status{code, std::move(message)}; }

/// The name that reports begin with ("pkunzip").
void set_adapter_name(const std::string& name);
const std::string& adapter_name();

/// "name: message" on standard error.
void say(const std::string& message);

/// Says the status's message, if any; its code, as the exit status.
int finish(const Status& status);

}  // namespace adapter
