// A new private directory for a test's scratch files, under TMPDIR (ctest
// points it at the run's own directory, which is checked for leftovers at
// the end of the run), else under /tmp.
#pragma once

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace sovtest {

// Where temporary directories go: $TMPDIR when it is an absolute path, else
// /tmp (the sandbox script does the same).
inline std::string temporaryDirectory()
{
    const char *dir = std::getenv("TMPDIR");
    return dir != nullptr && dir[0] == '/' ? dir : "/tmp";
}

// A new directory <prefix>.XXXXXX there: its path, or "" when it cannot be
// made.
inline std::string makeScratchDir(const char *prefix)
{
    std::string tmpl = temporaryDirectory() + "/" + prefix + ".XXXXXX";
    return ::mkdtemp(tmpl.data()) == nullptr ? std::string() : tmpl;
}

} // namespace sovtest
