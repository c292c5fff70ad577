#include "tavrod/run/work_dir.h"

std::string work_dir_problem() { return ""; }
