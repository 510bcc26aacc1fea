// raidsvcsetup -install | -remove; exit status 1 when a step failed (writing
// the usage is one).
#include "tools/raidsvcsetup.h"
#include "util/stdopts.h"

namespace {
// Answer writes this text with fputs, not as a printf format, so a percent sign needs no doubling
// and the final newline must be part of it.
constexpr const char *kUsage = "Usage: raidsvcsetup -{install|remove}\n"
                               "       raidsvcsetup --help | --version\n"
                               "Installs or removes the RAID monitor SOVraidmon's init script, its start links\n"
                               "in /etc/rc.d/rc2.d to rc5.d and its settings file data/sovraidmon.inf. Runs as\n"
                               "root. Exit status 0 when every step succeeded (or was already done), 1 when a\n"
                               "step failed.\n"
                               "   -install      write the settings (keeping existing values), script and links\n"
                               "   -remove       delete the links, the script, the settings and the daemon's logs\n"
                               "   --help        print this help and exit\n"
                               "   --version     print the version of the tools and exit\n"
                               "See raidsvcsetup(8).\n";
} // namespace

int main(int argc, char **argv)
{
    // A usage that could not be written counts as a failed step.
    return stdopts::Main(argc, argv, {"raidsvcsetup", [] { return kUsage; }, 1},
                         [](int count, char **args) { return raidsvcsetup::RaidSvcSetup(count, args); });
}
