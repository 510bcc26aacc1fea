// raidsvcsetup: installs or removes the RAID monitor daemon SOVraidmon's
// default settings file, System V init script and start links. Prints only
// its usage; every failure goes to the system log (facility user, level
// warning) with an error number, the reporting operation and a place code,
// and makes the exit status 1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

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

// The settings file's text after an install: existing as it is, with every
// key of defaults that its section in existing lacks added at the end of that
// section (a section missing whole is added at the end). Values already there
// are kept, whatever they are.
std::string MergeSettings(const std::string &existing, const std::string &defaults);

// Install is repeatable: settings already there keep their values, a start
// link already pointing at the init script is left. Remove takes only the
// daemon's own files in ROOT/log. Both go on as the tool always has at a
// failure (install stops, remove goes on) and return false when any step
// failed (each reported).
bool install_daemon(int priority, const char *root);
bool remove_daemon(int priority, const char *root);

// The command line "-install" or "-remove": 0 when every step succeeded or
// was already done, 1 when one failed; the usage (any other command line)
// also returns 0.
int RaidSvcSetup(int argc, const char *const *argv);

} // namespace raidsvcsetup
