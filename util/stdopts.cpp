#include "util/stdopts.h"

#include "generated/sov_version.h"

#include <cstdio>
#include <cstring>

namespace stdopts {

const char *Version() { return SOV_VERSION; }

std::optional<int> Answer(int argc, const char *const *argv, const char *program, const char *usage)
{
    if (argc < 2 || argv == nullptr || argv[1] == nullptr)
        return std::nullopt;
    bool help = std::strcmp(argv[1], "--help") == 0;
    if (!help && std::strcmp(argv[1], "--version") != 0)
        return std::nullopt;
    if (help)
        std::fputs(usage, stdout);
    else
        std::printf("%s %s\n", program, SOV_VERSION);
    // A closed or full standard output is a failure, not a silent success.
    return std::fflush(stdout) == 0 && std::ferror(stdout) == 0 ? 0 : 1;
}

} // namespace stdopts
