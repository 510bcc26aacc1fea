// sovrelease: takes no arguments (any others given are ignored, --help and
// --version aside); one output line. Exit status 0 with a version, 1 when not
// installed, 2 when the value is too short to hold a version, 3 when the line
// could not be written.
#include "tools/sovrelease.h"
#include "util/stdopts.h"

namespace {
constexpr const char *kUsage = "Usage: sovrelease\n"
                               "       sovrelease --help | --version\n"
                               "Prints the version of the installed HostWarden agent. Other arguments are\n"
                               "ignored.\n"
                               "   --help        print this help and exit\n"
                               "   --version     print the version of these tools (not the agent's) and exit\n"
                               "See sovrelease(8).\n";
// The version was read, but the line could not be written.
constexpr int kWriteFailure = 3;
} // namespace

int main(int argc, char **argv)
{
    return stdopts::Main(argc, argv, {"sovrelease", [] { return kUsage; }, kWriteFailure},
                         [](int, char **) { return sovrelease::ReportVersion(sovrelease::DefaultValuePath()); });
}
