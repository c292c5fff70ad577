// Strips or replaces a ZIP archive's comment in place.
#pragma once

#include <string>

/// An empty `comment_file` strips. 0 done, 1 ZIP not opened, 2 comment
/// file not opened, 4 truncated archive, 5 not a ZIP / unverifiable / cut
/// failed, 6 comment file longer than a ZIP comment may be, 7 the new end
/// could not be written (a full disk, a file size limit) and the archive is
/// as it was, 8 not even that could be put back: the archive is damaged.
int edit_zip_comment(const std::string& zip_path, const std::string& comment_file);

/// The comment file's text with CR LF line ends, as it goes into an
/// archive: 0, 2 (cannot be opened) or 6 (longer than the 65535 bytes of
/// the archive's field).
int zip_comment_text(const std::string& path, std::string* comment);
