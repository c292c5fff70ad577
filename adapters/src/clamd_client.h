// clamd's own protocol over its local socket: one session, each file of the
// work directory handed over as an open descriptor (FILDES), so that clamd
// may run as another user and no directory depth limit of clamd's applies.
#pragma once

#include <string>

namespace adapter {

/// The LocalSocket that a clamd.conf names, or "".
std::string clamd_socket_of(const std::string& conf_path);

/// True when clamd answers PING within `seconds`; otherwise `why` says what
/// came instead ("no answer within 10 s", "Connection refused").
bool clamd_answers(const std::string& socket_path, int seconds, std::string* why);

enum class ScanVerdict { clean, infected, failed };

/// Scans every regular file below `dir`, at any depth, waiting at most
/// `seconds` for each answer; prints "PATH: NAME FOUND" for each virus, and
/// says in `why` what failed.
ScanVerdict scan_with_clamd(const std::string& socket_path, const std::string& dir, int seconds, std::string* why);

}  // namespace adapter
