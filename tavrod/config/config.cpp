#include "tavrod/config/config.h"

Config g_config;

std::array<AreaList, 4> area_lists(const Config& config) {
  return {{{&config.UploadArea, "UploadArea"},
           {&config.MoveArea, "MoveArea"},
           {&config.BadArcArea, "BadArcArea"},
           {&config.InfectedArea, "InfectedArea"}}};
}
