// volrecfix: takes no arguments (any others given are ignored, --help and
// --version aside); exit status 0 when the short-path log was written, -1
// otherwise.
#include "tools/volrecfix.h"
#include "util/stdopts.h"

namespace {
constexpr const char *kUsage = "Usage: volrecfix\n"
                               "       volrecfix --help | --version\n"
                               "Converts the file-system monitor's log log/SOVFs.log under the agent directory\n"
                               "to the short-path record format and writes it to log/SOVFs.log.n; the log\n"
                               "itself is only read. Other arguments are ignored.\n"
                               "   --help        print this help and exit\n"
                               "   --version     print the version of the tools and exit\n"
                               "See volrecfix(8).\n";
} // namespace

int main(int argc, char **argv)
{
    if (auto status = stdopts::Answer(argc, argv, "volrecfix", kUsage))
        return *status;
    return volrecfix::RunVolRecFix(volrecfix::DefaultLogPath());
}
