// Command line, start and end of a run, and the dispatch.
#include "agentlib/hostbase.h"
#include "prodreg/prodreg.h"

#include <cstdlib>
#include <cstring>

using namespace prodreg;

namespace {

// Carries one command from its arguments to its exit status. run clears the run state, has
// analysis_cml turn the arguments into a command code, and calls init before dispatching, so a bad
// command line ends with the help text and status 32 before init is reached. For install and
// update, readInfo loads the record, which run hands to the command and then frees. Once init has
// succeeded, the run ends in destroy, a flush, tellWhy and a second reset, in that order.
constexpr const char *kOptionTexts[] = {
    "   -l\t\tlist the products installed\n",
    "   -ll\t\tlist the products and their report entry\n",
    "   -i inffile\tinstall the products defined in inffile\n",
    "   -u inffile\tupdate the products defined in inffile\n",
    "   -r PP\tremove the product named PP\n",
    "   -c\t\tcheck the integrality of the installed products\n",
    "   -cc          check the products and correct error automatically\n",
};

bool is(const char *arg, const char *option) { return arg != nullptr && std::strcmp(arg, option) == 0; }

// -i and -u: the information file named on the command line, or null (with
// the message printed) when it cannot be read.
ProductInfo *readInfo(const char *path)
{
    ProductInfo *info = SOVPRGX_readRI(path);
    if (info == nullptr) {
        say("Error analyse the information file\n");
        return nullptr;
    }
    // The text fields may fill their arrays without a NUL; after this call they can be read as C
    // strings.
    terminateInfo(info);
    return info;
}

} // namespace

extern "C" void helpinfo(const char *program)
{
    say("Manual ProdReg tools V1.0!\n");
    say("Useage: %s {-l|-ll|-i inffile|-u inffile|-r PP|-c[c]}\n", program != nullptr ? program : "sovprodreg");
    say("DESCRIPTION:\n");
    for (const char *text : kOptionTexts)
        say("%s", text);
}

namespace prodreg {

int analysis_cml(int argc, char **argv)
{
    if (argv == nullptr)
        return kUsage;
    if (argc == 2) {
        if (is(argv[1], "-l"))
            return kList;
        if (is(argv[1], "-ll"))
            return kListEntry;
        if (is(argv[1], "-c"))
            return kCheck;
        if (is(argv[1], "-cc"))
            return kCheckCorrect;
    } else if (argc == 3 && argv[2] != nullptr) {
        if (is(argv[1], "-i"))
            return kInstall;
        if (is(argv[1], "-u"))
            return kUpdate;
        if (is(argv[1], "-r"))
            return kRemove;
    } else if (argc == 4 && is(argv[1], "-l") && is(argv[2], "-o") && is(argv[3], "json")) {
        return kListJson;
    }
    return kUsage;
}

int init()
{
    dwManual = 1;
    if (AMACEXSetRegistryNumber(0) == 0)
        return 16;
    // An unreadable language is no failure: the default, 1041, is used and init still returns 0.
    if (AMACRTReadLanguageID(&dwEnvironmentLanguageID) == 0)
        dwEnvironmentLanguageID = kDefaultLanguageID;
    return 0;
}

void destroy() { (void)AMACEXSetRegistryNumber(0xFFFFFFFFu); }

int run(int argc, char **argv)
{
    resetRunState();
    int code = analysis_cml(argc, argv);
    if (code == kUsage) {
        helpinfo(argc > 0 && argv != nullptr ? argv[0] : nullptr);
        return kExitUsage;
    }
    if (init() != 0) {
        say("Init error\n");
        flushOutput();
        tellWhy(code, kExitInit);
        return kExitInit;
    }
    int result = 0;
    switch (code) {
    case kList:
        result = product_list();
        break;
    case kListEntry:
        result = product_list_entry();
        break;
    case kListJson:
        result = product_list_json();
        break;
    case kInstall:
        if (ProductInfo *info = readInfo(argv[2])) {
            if (info->szProductName[0] == '\0') {
                say("Product name is not appointed in information file\n");
                result = kExitInfoFile;
            } else {
                result = product_install(info);
            }
            std::free(info);
        } else {
            result = kExitInfoFile;
        }
        break;
    case kUpdate:
        if (ProductInfo *info = readInfo(argv[2])) {
            result = product_update(info);
            std::free(info);
        } else {
            result = kExitInfoFile;
        }
        break;
    case kRemove:
        result = product_remove(argv[2]);
        break;
    case kCheck:
        result = product_check(0);
        break;
    case kCheckCorrect:
        result = product_check(1);
        break;
    }
    destroy();
    flushOutput();
    tellWhy(code, result);
    resetRunState();
    return result;
}

} // namespace prodreg
