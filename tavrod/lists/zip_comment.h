// Strips or replaces a ZIP archive's comment in place.
#pragma once

#include <string>

/// An empty `comment_file` strips. 0 done, 1 ZIP not opened, 2 comment
/// file not opened, 4 truncated archive, 5 not a ZIP / unverifiable / cut
/// failed, 6 comment file longer than a ZIP comment may be.
int edit_zip_comment(const std::string& zip_path, const std::string& comment_file);
