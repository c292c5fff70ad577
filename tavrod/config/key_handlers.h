// The handlers of the configuration keys that need more than storing a
// value: areas, word values, the work path and drive pairs.
#pragma once

#include "tavrod/config/config_keys.h"

void handle_area(ConfigReader* reader, const ConfigLine& line, const ConfigKey& key);
void handle_move_area(ConfigReader* reader, const ConfigLine& line, const ConfigKey& key);
void handle_lock(ConfigReader* reader, const ConfigLine& line, const ConfigKey& key);
void handle_process_mode(ConfigReader* reader, const ConfigLine& line, const ConfigKey& key);
void handle_log_level(ConfigReader* reader, const ConfigLine& line, const ConfigKey& key);
void handle_repack(ConfigReader* reader, const ConfigLine& line, const ConfigKey& key);
void handle_work_path(ConfigReader* reader, const ConfigLine& line, const ConfigKey& key);
void handle_remap(ConfigReader* reader, const ConfigLine& line, const ConfigKey& key);
