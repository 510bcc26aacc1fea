// raidsvcsetup: installs or removes the RAID monitor daemon SOVraidmon's
// default settings file, System V init script and start links. Prints only
// its usage; every failure goes to the system log (facility user, level
// warning) with an error number, the reporting operation and a place code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace raidsvcsetup {

// Run levels that get a start link, ended by -1.
extern const int32_t rlevels[];

// Copies the agent's install root (at most 255 characters) into root, which
// holds 256 bytes. Always succeeds.
bool get_sovroot(char *root, int *error);

// The daemon's start priority from <root>/data/daemon_priority: the number
// after "SOVraidmon" and any spaces or tabs on the first line naming it that
// is not a comment ('#' first). False when the file does not open
// (*error = errno) or is not a regular file (*error = EISDIR or EINVAL), or
// when it has no such line or the line's priority is not a number from 0 to
// 99 alone (*error untouched).
bool get_priority(int *priority, const char *root, int *error);

enum class InfParam { Found, NotFound, TooLong };

// The value of key in [section] of an open settings file: what follows the
// key and the one character after it (the '='), up to the line end (a
// carriage return before it is not part of the value). Lines are read whole.
// A NUL is an ordinary byte of its line. NotFound when the section has no
// such key; TooLong, with nothing copied, when the value does not fit value
// (valueSize > 0) with its NUL, or holds a NUL (it would be read cut short).
InfParam read_infparam(std::FILE *fp, const char *section, const char *key, char *value, size_t valueSize);

void install_daemon(int priority, const char *root);
void remove_daemon(int priority, const char *root);

// The command line "-install" or "-remove"; always returns 0.
int RaidSvcSetup(int argc, const char *const *argv);

} // namespace raidsvcsetup
