// sovrelease: the version line from the value file's first line.
#include "tools/sovrelease.h"

#include "generated/sov_config.h"

#include <cstdio>

namespace sovrelease {

namespace {

// The store keeps a text value from offset 8 of the file's first line; the
// version is digit, point, two digits, so the line must reach offset 11.
constexpr size_t kLineMax = 39;
constexpr size_t kMajor = 8, kMinor1 = 10, kMinor2 = 11;

} // namespace

std::string DefaultValuePath()
{
    return SOV_AGENT_DIR "/registry/HKEY_LOCAL_MACHINE/SOFTWARE/MIROVAN/SOVAGENT/V_CURRENTVERSION";
}

int ReportVersion(const std::string &valuePath)
{
    std::FILE *fp = std::fopen(valuePath.c_str(), "r");
    if (fp == nullptr) {
        std::printf("SORVANE/HostWarden is not installed\n");
        std::fflush(stdout);
        return kNotInstalled;
    }
    // The first line, as fgets would read it into a 40-byte buffer, but
    // counted, so that nothing past what was read is ever printed.
    char line[kLineMax + 1] = {};
    size_t n = 0;
    while (n < kLineMax) {
        int c = std::getc(fp);
        if (c == EOF)
            break;
        line[n++] = static_cast<char>(c);
        if (c == '\n')
            break;
    }
    std::fclose(fp);

    int status = kVersionPrinted;
    if (n > kMinor2) {
        std::printf("SORVANE/HostWarden Version %c.%c%c\n", line[kMajor], line[kMinor1], line[kMinor2]);
    } else {
        std::printf("SORVANE/HostWarden Version unknown\n");
        status = kVersionUnknown;
    }
    std::fflush(stdout);
    return status;
}

} // namespace sovrelease
