// Sorting a list by file name and removing entries that name a file twice.
#pragma once

#include <string>

/// mode 0 sort, 1 remove duplicates, 2 both. 0 done (output written), 1 the
/// list cannot be opened, 2 the output cannot be created, 4 out of memory.
int sort_file_list(const std::string& list_path, const std::string& output_path, int mode);
