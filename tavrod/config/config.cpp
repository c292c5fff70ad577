#include "tavrod/config/config.h"

Config g_config;
