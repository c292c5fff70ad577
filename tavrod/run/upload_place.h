// Where a listed upload is, and whether Tavrod may take it: only a file that
// lies inside the upload area's directory (after drive mapping and "..") and
// is none of Tavrod's own files is processed. An entry with a path names any
// file on the machine otherwise; a caller who can name an upload
// "..\..\SRV\SECRET.TXT" must not get that file moved into a public area.
#pragma once

#include <string>

/// An upload's path as the list spells it, as this machine reaches it (DOS
/// form, drive letter mapped forward), and its absolute host path.
struct UploadPlace {
  std::string list_form;
  std::string local;
  std::string host;
  bool bare = false;  // the list gave a bare name
};

/// The upload area's directory as entries are resolved against it:
/// drive and directory of the list, a drive letter put in lower case (so
/// that it is never remapped again).
std::string upload_dir_of(const std::string& upload_list);

/// Resolves an entry's path: a bare name lies in `upload_dir`; a path is
/// taken as written with its drive letter mapped forward.
UploadPlace place_of_upload(const std::string& path, const std::string& upload_dir);

/// place_of_upload's `local` alone, without a look at the file.
std::string upload_local_path(const std::string& path, const std::string& upload_dir);

/// "" when the upload may be processed; otherwise why not, for a "!" line.
std::string upload_refused(const UploadPlace& place);

/// Where a repack into the configured kind puts an upload whose list form
/// is `list_form`: its name with that kind's extension, drive mapped
/// forward. It is what moves to the area in the upload's place.
std::string repack_target(const std::string& list_form);
