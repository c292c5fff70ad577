// The DOS programs that the adapter stands in for, each with the command
// lines Tavrod gives it; the name it was started by picks one.
#pragma once

#include <string>
#include <vector>

namespace adapter {

/// The role for a program name ("pkunzip", "PKUNZIP.EXE", "C:\UTIL\ARJ.EXE"),
/// or "" when it is none of them.
std::string role_of(const std::string& program);

/// Runs a role with its arguments (argv without the program); the exit status.
int run_role(const std::string& role, const std::vector<std::string>& args);

/// Every role's name, for the install and for a wrong name.
const std::vector<std::string>& role_names();

}  // namespace adapter
