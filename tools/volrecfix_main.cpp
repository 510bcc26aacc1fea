// volrecfix: takes no arguments (any others given are ignored, --help and
// --version aside); exit status 0 when the short-path log was written, -1
// otherwise, 1 when it was written but its messages could not be.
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
// The new file was written, but the messages could not be.
constexpr int kWriteFailure = 1;
} // namespace

int main(int argc, char **argv)
{
    return stdopts::Main(argc, argv, {"volrecfix", [] { return kUsage; }, kWriteFailure},
                         [](int, char **) { return volrecfix::RunVolRecFix(volrecfix::DefaultLogPath()); });
}
