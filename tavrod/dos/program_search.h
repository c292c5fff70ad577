// Finds the file that runs for the program word of a DOS command line.
//
// A name with a directory (a drive letter and colon, "\" or "/") is tried
// only there: as written, then, for a .COM, .EXE or .BAT name, in lower
// case without the extension. A bare name is tried as written on PATH; a
// bare .COM, .EXE or .BAT name then in lower case without the extension,
// first in the adapters directory and then on PATH. So PKUNZIP.EXE finds
// the pkunzip adapter and KESTRIVO.EXE finds kestrivo. Only executable
// regular files count.
#pragma once

#include <string>

namespace dos {

/// The host path to execute, or "" when nothing is found.
std::string find_program(const std::string& name);

/// For a program that find_program does not find: why, when a file of its
/// name is there but cannot be run ("{host} is a directory", "{host} is not
/// executable"); "" when nothing of its name is there.
std::string program_not_runnable(const std::string& name);

/// What its first bytes say of a program found at `host`, before it is ever
/// started: a problem ("" when none), and whether the start would surely
/// fail (a #! line whose interpreter is not there) or only may (neither a
/// #! script nor an ELF program: only a handler of binfmt_misc runs that).
struct StartLook {
  std::string problem;
  bool sure = false;
};
StartLook look_at_program(const std::string& host);

/// $TAVROD_LIBEXEC when set, else <directory of the running program>/
/// ../libexec/tavrod (/usr/libexec/tavrod after an install to /usr).
std::string adapters_directory();

}  // namespace dos
