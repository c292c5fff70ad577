// The scanner: "scan WORKDIR /SUB /NOMEM /NOBREAK /NOEXPIRE /NOPAUSE" (or the
// SCAN_2+ form ending in /NOEMS) with ClamAV. Exit 0 clean, 13 infected, 2
// when the directory could not be scanned (also with a database that loads
// no signature), 71 when clamscan could not be started; Tavrod stops its run
// on anything but 0 and 13. No file escapes the scan, whatever its depth.
//
// clamd is used when its socket is there: TAVROD_CLAMD_SOCKET, else the
// LocalSocket of /etc/clamav/clamd.conf (TAVROD_CLAMD_CONF names another)
// unless TAVROD_CLAMAV_DB asks for a database of its own; otherwise
// clamscan, which loads the signatures for every upload.
#pragma once

#include <string>
#include <vector>

namespace adapter {

int run_scan(const std::vector<std::string>& args);

}  // namespace adapter
