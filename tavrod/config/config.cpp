/*
 * Holds the one settings record and lists its area and file paths as pointers into the Config
 * passed in, so that a result shows later changes to that Config and must not be used after it is
 * gone.
 */
#include "tavrod/config/config.h"

Config g_config;

std::array<AreaList, 4> area_lists(const Config& config) {
  return {{{&config.UploadArea, "UploadArea"},
           {&config.MoveArea, "MoveArea"},
           {&config.BadArcArea, "BadArcArea"},
           {&config.InfectedArea, "InfectedArea"}}};
}

std::array<NamedFile, 8> named_files(const Config& config) {
  return {{{&config.UploadArea, "the list of UploadArea"},
           {&config.MoveArea, "the list of MoveArea"},
           {&config.BadArcArea, "the list of BadArcArea"},
           {&config.InfectedArea, "the list of InfectedArea"},
           {&config.LogFile, "the log"},
           {&config.ConfigFile, "the configuration file"},
           {&config.CommentFile, "the ZIP comment file"},
           {&config.GifCommentFile, "the GIF comment file"}}};
}
