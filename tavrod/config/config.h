// The one record of all settings, filled once by read_config before
// anything else runs and read-only afterwards. An empty text is an unset
// setting.
#pragma once

#include <array>
#include <string>

#include "tavrod/config/archive_type.h"

struct Config {
  std::string UploadArea;      // file list of the upload area (upper case)
  std::string MoveArea;        // file list of the destination area
  bool MoveAreaAtBegin = false;
  std::string BadArcArea;
  std::string InfectedArea;
  std::string WorkPath;        // work directory, no trailing backslash
  std::string WorkPrefix;      // the same with exactly one trailing backslash
  int ProcessMode = 0;         // 0 Move, 1 Invisible
  bool ProcessModeGiven = false;
  std::string LogFile;
  int LogLevel = 0;            // 0 Terse, 1 Verbose
  std::string ScanUtil;
  bool Scan2Plus = false;
  bool NoScan = false;
  std::string ImageUtil;
  bool NoImages = false;
  bool AddImageInfo = false;
  bool AddGifComment = false;
  std::string GifCommentFile;
  bool RemoveGifComment = false;
  std::string CommentFile;
  bool StripComment = false;
  bool UseDiz = false;
  bool AddSizeDate = false;
  bool StripPath = false;
  bool RepackEnabled = false;
  int RepackType = k_kind_unknown;
  std::array<std::string, k_kind_count> PackUtil;
  std::array<std::string, k_kind_count> UnpackUtil;
  bool SortRequested = false;
  bool KillDupesRequested = false;
  int SortMode = -1;           // -1 neither, 0 SORT, 1 KILL_DUPES, 2 both
  bool LockWait = false;
  bool LockOff = false;
  short LockWaitSeconds = 0;
  char RemapFrom[26] = {};
  char RemapTo[26] = {};
  int RemapCount = 0;
  bool DebugMode = false;
  std::string ConfigFile;      // the configuration file, as it was named
  int ProgramTimeout = 900;    // seconds a started program may run; 0 no limit
};

extern Config g_config;

/// The four areas' lists with the names of their settings, in the order
/// the sysop reads them: for the checks that go through every area.
struct AreaList {
  const std::string* list;
  const char* key;
};
std::array<AreaList, 4> area_lists(const Config& config);

/// Every file the configuration names, with what it is for the sysop ("the
/// log"): the four lists in the order of area_lists, the log, the
/// configuration file and the two comment files.
struct NamedFile {
  const std::string* path;
  const char* what;
};
std::array<NamedFile, 8> named_files(const Config& config);
