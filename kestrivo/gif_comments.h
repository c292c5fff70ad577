// The two GIF comment commands. Both copy the GIF block by block into a
// temporary file beside it, leave out every comment extension, copy
// everything else byte for byte, and put the copy in the GIF's place. The
// GIF is never lost: on any failure it stays exactly as it was.
#pragma once

#include <cstddef>
#include <string>

namespace kestrivo {

/// Puts the bytes of `comment_file` into the GIF as its only comment,
/// directly after the global colour table (a GIF older than 89a becomes
/// 89a). A comment file that cannot be opened gives no new comment. 0 or 1.
int insert_gif_comment(const std::string& gif_file, const std::string& comment_file);

/// Takes every comment extension out of the GIF. 0 or 1.
int delete_gif_comments(const std::string& gif_file);

/// Either command (`comment_file` null for the removal), reading the GIF
/// in reads of `read_size` bytes: small ones put every block across the
/// end of a read, which the result must not show.
int edit_gif_comments(const std::string& gif_file, const std::string* comment_file, size_t read_size);

}  // namespace kestrivo
