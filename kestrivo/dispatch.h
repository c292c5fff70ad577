// The command line of the image utility: one job, its messages on standard
// output, and the exit code that tavrod interprets.
#pragma once

namespace kestrivo {

/// Runs the command of argv[1] with argv[2] and argv[3] and returns the
/// exit code: 0 done or passed, 1 failed or bad image, 2 image cannot be
/// opened, 5 wrong number of arguments or unknown command.
int run_command(int argc, char** argv);

}  // namespace kestrivo
