// sovrelease: prints the installed agent's version from the registry store's
// file of the value "CurrentVersion", without the registry library.
#pragma once

#include <string>

namespace sovrelease {

// Exit statuses.
inline constexpr int kVersionPrinted = 0;
inline constexpr int kNotInstalled = 1;   // the value file does not open
inline constexpr int kVersionUnknown = 2; // its first line is too short to hold a version

// Prints the one output line for the value file at valuePath on standard
// output and returns the exit status.
int ReportVersion(const std::string &valuePath);

// <agent directory>/registry/HKEY_LOCAL_MACHINE/SOFTWARE/MIROVAN/SOVAGENT/V_CURRENTVERSION
std::string DefaultValuePath();

} // namespace sovrelease
