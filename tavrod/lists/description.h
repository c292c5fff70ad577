// Takes FILE_ID.DIZ or DESC.SDI from the work directory as an entry's
// description, re-wrapped to 45 characters.
#pragma once

#include <string>

#include "tavrod/lists/list_entry.h"

/// 1 when neither file can be opened (entry unchanged); 0 when one was read.
int import_description(const std::string& work_path, ListEntry* entry);
