#include "tavrod/config/work_path_check.h"

std::string work_path_problem(const Config&, const std::string&) { return ""; }
