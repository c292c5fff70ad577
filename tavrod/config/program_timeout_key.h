// "PROGRAM TIMEOUT n": how many seconds a started program may run before
// its whole session is ended (default 900; 0 sets no limit).
#pragma once

#include "tavrod/config/config_keys.h"

void handle_program_timeout(ConfigReader* reader, const ConfigLine& line, const ConfigKey& key);
