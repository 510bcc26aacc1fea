// sovprodreg: product link tool of the agent.
#include "prodreg/prodreg.h"
#include "util/stdopts.h"

namespace {
constexpr const char *kUsage = "Usage: sovprodreg {-l|-ll|-i inffile|-u inffile|-r PP|-c[c]}\n"
                               "       sovprodreg --help | --version\n"
                               "Links add-on products with the HostWarden agent.\n"
                               "   -l            list the products installed\n"
                               "   -ll           list the products and their report entry\n"
                               "   -i inffile    install the products defined in inffile\n"
                               "   -u inffile    update the products defined in inffile\n"
                               "   -r PP         remove the product named PP\n"
                               "   -c            check the installed products, asking before each repair\n"
                               "   -cc           check the products and repair without asking\n"
                               "   --help        print this help and exit\n"
                               "   --version     print the version of the tools and exit\n"
                               "See sovprodreg(8).\n";
// The work was done, but what it printed could not be written.
constexpr int kWriteFailure = 34;
} // namespace

int main(int argc, char **argv)
{
    return stdopts::Main(argc, argv, {"sovprodreg", [] { return kUsage; }, kWriteFailure}, prodreg::run);
}
