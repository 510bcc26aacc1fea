// A new private directory for a test's scratch files, under TMPDIR (ctest
// points it at the run's own directory, which is checked for leftovers at
// the end of the run), else under /tmp.
#pragma once

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace sovtest {

// The directory's path, or "" when it cannot be made.
inline std::string makeScratchDir(const char *prefix)
{
    const char *base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base != nullptr && base[0] == '/' ? base : "/tmp") + "/" + prefix + ".XXXXXX";
    return ::mkdtemp(tmpl.data()) == nullptr ? std::string() : tmpl;
}

} // namespace sovtest
