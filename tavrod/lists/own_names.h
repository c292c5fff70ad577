// The files that Tavrod itself reads or writes: the lists of its areas, the
// log, the configuration, the comment files, and the fixed names of its
// temporary files and records. No upload may become or replace one.
#pragma once

#include <string>

/// The image utility's result file, in the current directory.
const char* const k_result_file = "IMGTEST.$$$";
/// Where kestrivo writes an edited GIF, beside it, before renaming it over
/// the GIF.
const char* const k_gif_edit_temp = "KESTRIVO.$$$";
/// The temporary names of uploads whose unpacker needs its own extension.
const char* const k_dwc_temp = "!TAVDWC!.DWC";
const char* const k_hap_temp = "!TAVHAP!.HAP";
const char* const k_hpk_temp = "!TAVHPK!.HPK";

/// "" when no file of Tavrod's own stands (or would stand) at `path` (DOS
/// form); otherwise what it is ("the list of MoveArea"). Names match
/// without regard to case, as DOS names do.
std::string tavrod_file_at(const std::string& path);
/// The same for a path already mapped to the host (as dos::to_host gives it).
std::string tavrod_file_at_host(const std::string& host);

/// True for a name that Tavrod gives its own files in any directory
/// ("$TAVROD$.TMP", "IMGTEST.$$$" and the like), in any case of letters.
bool is_tavrod_name(const std::string& name);
