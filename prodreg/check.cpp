// -c and -cc: finds the products that an install, update or remove left
// half-done, and repairs them with the inner link or unlink.
#include "agentlib/hostbase.h"
#include "prodreg/prodreg.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace prodreg;

namespace {

using EnumerateFn = DWORD (*)(DWORD *, DWORD *, char **);
using FilterFn = DWORD (*)(const char *);

// Hands out the manually maintained names of a list one call at a time; at
// the end of the list it releases it, and the next call reads a fresh one.
// A list that cannot be read is noted in the run state, so that the check
// does not call a run whose passes saw nothing complete.
char *nextManual(NameList &list, EnumerateFn enumerate, FilterFn manual, const char *errorText)
{
    if (list.data == nullptr) {
        DWORD count = 0, width = 0;
        char *data = nullptr;
        if (enumerate(&count, &width, &data) == 0) {
            PRODREG_LOG("%s", errorText);
            runState().enumerationFailed = true;
            return nullptr;
        }
        if (static_cast<uint64_t>(count) * width == 0 || data == nullptr) {
            std::free(data);
            return nullptr;
        }
        // Every slot ends inside itself, whatever the library wrote.
        for (DWORD i = 0; i < count; ++i)
            data[static_cast<size_t>(i) * (static_cast<size_t>(width) + 1) + width] = '\0';
        list = NameList {count, width, data, 0};
    }
    while (list.next < list.count) {
        char *name = list.data + static_cast<size_t>(list.next) * (static_cast<size_t>(list.width) + 1);
        ++list.next;
        if (manual(name) != 0)
            return name;
    }
    std::free(list.data);
    list = NameList {};
    return nullptr;
}

bool sameLanguage(const ProductInfo *info)
{
    return decimalField(info->szLanguageID, sizeof info->szLanguageID) == static_cast<long>(dwEnvironmentLanguageID);
}

// The next manually maintained outer product of the agent's language, with
// its stored information (released by the caller), or null at the end.
ProductInfo *nextOuterOfOurLanguage(bool updateCheck, const char **nameOut)
{
    for (;;) {
        char *name = get_next_outer_product();
        if (name == nullptr)
            return nullptr;
        if (updateCheck)
            PRODREG_LOG("update check: %s\n", name);
        else
            PRODREG_LOG("install check: %s\n", name);
        ProductInfo *info = GetProductInfo(name);
        if (info == nullptr) {
            PRODREG_LOG("Error: get product infomation to struct\n");
            continue;
        }
        terminateInfo(info);
        if (!sameLanguage(info)) {
            PRODREG_LOG("The language is not the same as HostWarden\n");
            std::free(info);
            continue;
        }
        *nameOut = name;
        return info;
    }
}

// The answer to "Correct it". Without autoCorrect one line of at most four
// characters is read into the answer buffer. At the end of the input the
// answer is a refusal: nobody confirmed the repair.
bool accepted(int autoCorrect, char (&answer)[5])
{
    if (autoCorrect != 0) {
        say("\nCorrect it: ");
    } else {
        say("Correct it?(yes/no)");
        flushOutput();
        if (std::fgets(answer, sizeof answer, inputStream()) == nullptr)
            std::memset(answer, 0, sizeof answer);
    }
    return std::strcmp(answer, "y\n") == 0 || std::memcmp(answer, "yes\n", sizeof answer) == 0;
}

// Asks, then applies one repair; the bit of a failed repair, or 0.
template <typename Repair>
int correct(int autoCorrect, char (&answer)[5], Repair repair, const char *done, const char *failed)
{
    if (!accepted(autoCorrect, answer)) {
        say("Cancel to correct\n");
        return 0;
    }
    clearReason();
    if (repair() == 0) {
        say("%s", done);
        return 0;
    }
    keepReason();
    say("%s", failed);
    return kCorrectionFailed;
}

} // namespace

namespace prodreg {

char *get_next_outer_product()
{
    return nextManual(runState().outer, AMACRTEnumProduct, AMACRTIsManualProduct,
                      "get_next_install_product: EnmuProduct Error! ***\n");
}

char *get_next_inner_product()
{
    return nextManual(runState().inner, AMACRTEnumInnerProduct, AMACRTIsManualInnerProduct,
                      "check_remove: EnmuProduct Error! ***\n");
}

} // namespace prodreg

extern "C" ProductInfo *check_install(void)
{
    const char *name = nullptr;
    while (ProductInfo *info = nextOuterOfOurLanguage(false, &name)) {
        DWORD linked = 0;
        (void)AMACRTCheckInnerProduct(name, &linked);
        if (linked == 0)
            return info;
        std::free(info);
    }
    return nullptr;
}

extern "C" ProductInfo *check_update(void)
{
    const char *name = nullptr;
    while (ProductInfo *info = nextOuterOfOurLanguage(true, &name)) {
        DWORD linked = 0;
        (void)AMACRTCheckInnerProduct(name, &linked);
        if (linked == 0) {
            std::free(info);
            continue;
        }
        FILETIME outer {}, inner {};
        (void)AMACRTGetProductTime(name, &outer);
        InnerProductParam record {};
        record.dwSize = sizeof record;
        record.lpInnerTime = &inner;
        (void)AMACRTReadInnerProductParam(0, name, &record);
        bool outerZero = outer.dwLowDateTime == 0 && outer.dwHighDateTime == 0;
        if (outerZero || CompareFileTime(&outer, &inner) != 0) {
            PRODREG_LOG("outer time: %ld %ld\n", static_cast<long>(outer.dwHighDateTime),
                        static_cast<long>(outer.dwLowDateTime));
            PRODREG_LOG("inner time: %ld %ld\n", static_cast<long>(inner.dwHighDateTime),
                        static_cast<long>(inner.dwLowDateTime));
            return info;
        }
        std::free(info);
    }
    return nullptr;
}

extern "C" char *check_remove(void)
{
    for (;;) {
        char *name = get_next_inner_product();
        if (name == nullptr)
            return nullptr;
        PRODREG_LOG("remove check: %s\n", name);
        DWORD registered = 0;
        if (AMACRTCheckProduct(name, &registered) == 0)
            continue;
        if (registered == 0)
            return name;
    }
}

extern "C" int product_check(int autoCorrect)
{
    char answer[5] = {'y', '\n', 0, 0, 0};
    int flags = 0;
    runState().enumerationFailed = false;
    while (ProductInfo *info = check_install()) {
        say("Product \"%s\" was not be INSTALLED completely!", info->szProductName);
        flags |= kNotInstalled | correct(
                                     autoCorrect, answer, [&] { return product_install_inner(info); },
                                     "INSTALL successfully\n", "INSTALL error\n");
        std::free(info);
    }
    while (ProductInfo *info = check_update()) {
        say("Product \"%s\" is not be UPDATED completely!", info->szProductName);
        flags |= kNotUpdated | correct(
                                   autoCorrect, answer, [&] { return product_install_inner(info); },
                                   "UPDATE successfully\n", "UPDATE error\n");
        std::free(info);
    }
    // The name belongs to the enumerator.
    while (char *name = check_remove()) {
        say("Product \"%s\" is not be REMOVED completely!", name);
        flags |= kNotRemoved | correct(
                                   autoCorrect, answer, [&] { return product_remove_inner(name); },
                                   "REMOVE sucessfully\n", "REMOVE error\n");
    }
    // A pass whose list could not be read checked nothing: that is not "ok".
    if (runState().enumerationFailed) {
        say("Can't access the products installed\n");
        flags |= kCorrectionFailed;
    }
    if (flags == 0)
        say("Check over and everything is ok\n");
    return flags;
}
