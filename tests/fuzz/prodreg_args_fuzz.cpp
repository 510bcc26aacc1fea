// sovprodreg's argument analysis over any command line (the input split at
// NUL bytes into arguments): the command chosen is exactly the one the usage
// text promises, and anything else is the usage answer.
#include "prodreg/prodreg.h"
#include "tests/fuzz/fuzz_check.h"

#include <string>
#include <string_view>
#include <vector>

namespace {

// The documented command line: {-l|-ll|-i inffile|-u inffile|-r PP|-c[c]},
// each option alone and matched as a whole argument.
int expected(const std::vector<std::string> &args)
{
    if (args.size() == 2) {
        if (args[1] == "-l")
            return prodreg::kList;
        if (args[1] == "-ll")
            return prodreg::kListEntry;
        if (args[1] == "-c")
            return prodreg::kCheck;
        if (args[1] == "-cc")
            return prodreg::kCheckCorrect;
    }
    if (args.size() == 3) {
        if (args[1] == "-i")
            return prodreg::kInstall;
        if (args[1] == "-u")
            return prodreg::kUpdate;
        if (args[1] == "-r")
            return prodreg::kRemove;
    }
    return prodreg::kUsage;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<std::string> args = {"sovprodreg"};
    std::string_view rest(reinterpret_cast<const char *>(data), size);
    while (!rest.empty() && args.size() < 16) {
        size_t nul = rest.find('\0');
        args.emplace_back(rest.substr(0, nul));
        rest = nul == std::string_view::npos ? std::string_view() : rest.substr(nul + 1);
    }
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(args.size());
    FUZZ_CHECK(prodreg::analysis_cml(argc, argv.data()) == expected(args));

    // The same line without the program's name, and a line cut short (argv
    // ending early, as a caller may hand it): never read past the end.
    if (argc >= 2) {
        FUZZ_CHECK(prodreg::analysis_cml(argc - 1, argv.data() + 1) ==
                   expected(std::vector<std::string>(args.begin() + 1, args.end())));
        std::vector<char *> cut(argv.begin(), argv.begin() + 2);
        cut.push_back(nullptr);
        const int r = prodreg::analysis_cml(3, cut.data());
        FUZZ_CHECK(r == prodreg::kUsage);
    }
    FUZZ_CHECK(prodreg::analysis_cml(0, argv.data() + argc) == prodreg::kUsage);
    return 0;
}
