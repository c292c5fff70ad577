// The switches of the Linux way, beside the DOS ones of the usage text:
// "--help" and "-h" show the usage text (status 5), "--version" prints the
// version (status 0), "--quiet" keeps a clean run silent, "--check" checks
// the set-up and changes nothing. All are read before any configuration.
#pragma once

struct RunOptions {
  bool version = false;
  bool quiet = false;
  bool check = false;
};

extern RunOptions g_run_options;

/// Notes --version, --quiet and --check before anything is printed (a
/// quiet run holds back even its banner). Leaves the arguments alone.
void scan_run_options(int argc, char** argv);

/// True for a word that is a Linux switch ("-h", or "--" and a name).
bool is_run_option(const char* arg);

/// Acts on such a word: "--help" and "-h" print the usage text with these
/// switches and end with status 5, as does a name that is none of them.
void take_run_option(const char* arg);
