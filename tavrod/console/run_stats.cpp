/*
 * Holds the one definition of the counters that run_stats.h declares.
 */
#include "tavrod/console/run_stats.h"

RunStats g_run_stats;
