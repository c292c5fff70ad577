// The work directory's life: made for each upload, emptied and removed
// after it, and never anything that Tavrod did not make itself.
#pragma once

#include <string>

/// "" when the work directory can be used now; otherwise why not, as one
/// line for the sysop (it holds files that no run of Tavrod put there, it
/// is a link, it is not a directory). Changes nothing.
std::string work_dir_problem();
