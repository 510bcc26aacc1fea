// --help and --version, answered the same way by every program of the
// package before it looks at anything else: nothing is opened, started or
// written for them.
#pragma once

#include <optional>

namespace stdopts {

// When the first argument is "--help" or "--version": prints the usage (the
// text given) or "<program> <version>" on standard output and gives the
// exit status, 0 (or 1 when standard output cannot be written). Otherwise
// nothing happens and the program goes on with its own arguments.
std::optional<int> Answer(int argc, const char *const *argv, const char *program, const char *usage);

// The package's version, as "1.0.0".
const char *Version();

} // namespace stdopts
