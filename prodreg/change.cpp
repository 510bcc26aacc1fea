// -i, -u, -r: install, update and remove a product, and the inner link and
// unlink that the check reuses as repairs. The step orders matter: a run that
// stops between two steps leaves a state the check recognises.
#include "agentlib/hostbase.h"
#include "prodreg/prodreg.h"

#include <cstdlib>
#include <cstring>

using namespace prodreg;

namespace {

// The field is parsed as a decimal number within its own size, so the comparison is by value and
// not by text.
bool sameLanguage(const ProductInfo *info)
{
    return decimalField(info->szLanguageID, sizeof info->szLanguageID) == static_cast<long>(dwEnvironmentLanguageID);
}

// A length a library handed back, kept inside the buffer it describes.
DWORD within(DWORD length, size_t buffer) { return length <= buffer ? length : static_cast<DWORD>(buffer); }

} // namespace

// Registers the outer product first, then links it inside. Returns 0 when both are done, 1 if it
// already exists, 2 if only the outer part was done because the language differs, 17 for an outer
// failure, and 18 or 19 from the inner link. An inner failure does not undo the outer
// registration; that leftover is what the check looks for.
extern "C" int product_install(ProductInfo *proInfo)
{
    if (proInfo == nullptr) {
        PRODREG_LOG("product_install(): param proInfo is NULL\n");
        return 17;
    }
    const char *name = proInfo->szProductName;
    DWORD registered = 0;
    // The return value says only whether the query worked; the answer itself is in registered. The
    // other library checks in this file follow the same pattern.
    if (AMACRTCheckProduct(name, &registered) == 0) {
        PRODREG_LOG("Check outer product error!!!\n");
        say("Install product \"%s\" error\n", name);
        return 17;
    }
    if (registered != 0) {
        say("Product \"%s\" exist\n", name);
        return 1;
    }
    if (registerPP(proInfo) == SOV_PP_FAILED) {
        PRODREG_LOG("Outer register the product error\n");
        say("Install product \"%s\" error\n", name);
        return 17;
    }
    if (!sameLanguage(proInfo)) {
        say("The language is not the same as HostWarden, and only be outer registered\n");
        return 2;
    }
    int r = product_install_inner(proInfo);
    if (r == 0)
        say("Product \"%s\" INSTALLED successfully\n", name);
    else if (r == 18 || r == 19)
        say("Install product \"%s\" error\n", name);
    return r;
}

// Every refusal (1 missing, 4 not manual, 3 not newer) comes before updatePP, so a refused update
// changes nothing. Unlike the install, any inner failure is reported as 16, not as 18 or 19.
extern "C" int product_update(ProductInfo *proInfo)
{
    if (proInfo == nullptr) {
        PRODREG_LOG("product_update(): param proInfo is NULL\n");
        return 16;
    }
    const char *name = proInfo->szProductName;
    DWORD registered = 0;
    if (AMACRTCheckProduct(name, &registered) == 0) {
        PRODREG_LOG("Check outer product error!!!\n");
        say("Update product \"%s\" error\n", name);
        return 16;
    }
    if (registered == 0) {
        say("Product \"%s\" is not exist\n", name);
        return 1;
    }
    if (AMACRTIsManualProduct(name) == 0) {
        say("You can't update the product automatically maintained\n");
        return 4;
    }
    // The stored information belongs to this function and is freed straight after the version
    // comparison, before any of the later returns.
    ProductInfo *installed = GetProductInfo(name);
    if (installed == nullptr) {
        say("Update product \"%s\" error\n", name);
        return 16;
    }
    DWORD newer = SOVPRGX_PPVersionNewer(proInfo, installed);
    std::free(installed);
    if (newer == 0) {
        say("Your information file is not a HIGHER VERSION one\n");
        return 3;
    }
    if (updatePP(proInfo) == SOV_PP_FAILED) {
        PRODREG_LOG("Outer update the product error\n");
        say("Update product \"%s\" error\n", name);
        return 16;
    }
    if (!sameLanguage(proInfo)) {
        say("The language is not the same as HostWarden, and only be outer UPDATED\n");
        return 2;
    }
    // The same inner step as for an install: it reimports when the product is linked and links it
    // when it is not, so a product that had been registered only on the outside gets its link
    // here.
    if (product_install_inner(proInfo) == 0) {
        say("Product \"%s\" has been UPDATED successfully\n", name);
        return 0;
    }
    say("Update product \"%s\" error\n", name);
    return 16;
}

// The outer registration goes first. If the inner removal then fails, an inner link without an
// outer product remains, which is exactly what check_remove searches for. The wording for the
// outer codes is here because product_remove_outer prints nothing to the user.
extern "C" int product_remove(const char *productName)
{
    if (productName == nullptr) {
        PRODREG_LOG("product_remove(): param productName is NULL\n");
        return 16;
    }
    int r = product_remove_outer(productName);
    if (r == 1)
        say("Product \"%s\" is not exist\n", productName);
    else if (r == 2)
        say("You can't remove the product automatically maintained\n");
    else if (r == 16)
        say("Remove the product \"%s\" error\n", productName);
    if (r != 0)
        return r;
    r = product_remove_inner(productName);
    if (r == 0)
        say("Product \"%s\" is REMOVED sucessfully\n", productName);
    else
        say("Remove the product \"%s\" error\n", productName);
    return r;
}

namespace prodreg {

// Links a product, or refreshes its existing link; install, update and the check's repairs all end
// up here. Returns 0 on success, 19 if the report table copy failed and 18 for other failures. It
// prints no result for the user, as each caller has its own wording.
int product_install_inner(ProductInfo *info)
{
    if (info == nullptr) {
        PRODREG_LOG("product_install_inner(): param proInfo is NULL\n");
        return 18;
    }
    const char *name = info->szProductName;

    char source[kSourceCapacity] = {};
    ProductParam outer {};
    outer.dwSize = sizeof outer;
    // The length goes in as the buffer's capacity and comes back as the length of the source, so
    // it must be set before the call.
    outer.dwSourceLen = kSourceCapacity;
    outer.lpszSource = source;
    if (AMACRTReadProductParam(0, name, &outer) == 0) {
        PRODREG_LOG("Error: Read product parameter!!!\n");
        return 18;
    }
    const DWORD sourceLen = within(outer.dwSourceLen, sizeof source);

    DWORD linked = 0;
    if (AMACRTCheckInnerProduct(name, &linked) == 0) {
        PRODREG_LOG("Error: Check inner product!!!\n");
        return 18;
    }
    char paths[kPathCapacity] = {};
    char empty[1] = "";
    // On a first link the import precedes AMACRTAddInnerProduct. If it fails, the product stays
    // unlinked and check_install can find it again.
    if (linked == 0) {
        if (ExecRTCopy(name, SOV_RTCOPY_IMPORT, source, sourceLen, empty, 0, dwEnvironmentLanguageID, 0) == 0) {
            PRODREG_LOG("Error: import report table.\n");
            return 19;
        }
        if (AMACRTAddInnerProduct(name) == 0) {
            PRODREG_LOG("Error: Register inner product!!!\n");
            return 18;
        }
    } else {
        // A refresh needs the table paths of the existing link, so they are read first and handed
        // to the reimport. The same buffer is then reused for the newly registered path list.
        InnerProductParam current {};
        current.dwSize = sizeof current;
        current.dwInnerTablePathLen = kPathCapacity;
        current.chInnerTablePath = paths;
        if (AMACRTReadInnerProductParam(0, name, &current) == 0) {
            PRODREG_LOG("Error: Read product parameter!!!\n");
            return 18;
        }
        if (ExecRTCopy(name, SOV_RTCOPY_REIMPORT, source, sourceLen, paths,
                       within(current.dwInnerTablePathLen, sizeof paths), dwEnvironmentLanguageID, 0) == 0) {
            PRODREG_LOG("Error: import report table.\n");
            return 19;
        }
    }

    // The path list as the import registered it; on failure the buffer and
    // length stay as they are.
    DWORD savedLen = kPathCapacity;
    DWORD savedType = 0;
    if (AMACRTReadInnerSaveParam("RegisterPath", &savedLen, &savedType, paths) == 0)
        PRODREG_LOG("Error: read report table path!!!\n");
    savedLen = within(savedLen, sizeof paths);

    DWORD productNumber = static_cast<DWORD>(decimalField(info->szProductNumber, sizeof info->szProductNumber));
    FILETIME time {};

    // First write: everything, with a zero time, so that a stop before the
    // time is written leaves the product "not updated completely".
    InnerProductParam params {};
    params.dwSize = sizeof params;
    // The record holds pointers, not values: time, productNumber and paths must stay alive and
    // unchanged until the write returns.
    params.lpInnerTime = &time;
    params.lpszProductName = info->szProductName;
    params.dwInnerTablePathLen = savedLen;
    params.chInnerTablePath = paths;
    params.lpszProductText1 = info->szProductText1;
    params.lpdwLanguageID = &dwEnvironmentLanguageID;
    params.lpdwProductNumber = &productNumber;
    params.lpszProductText2 = info->szProductText2;
    params.lpdwManual = &dwManual;
    // Only a new link gets an empty remove source, and UpdateSrc runs for it after this write; in
    // a refresh the pointer stays null.
    if (linked == 0)
        params.lpszRemoveSource = empty;
    if (AMACRTWriteInnerProductParam(1, name, &params) == 0) {
        PRODREG_LOG("Error: write inner product parameter\n");
        return 18;
    }
    if (linked == 0 && UpdateSrc(name) == 0) {
        PRODREG_LOG("Can't update the source of product %s\n", name);
        return 18;
    }
    if (AMACRTGetProductTime(name, &time) == 0)
        PRODREG_LOG("Error: GetProductTime\n");

    // This write carries only the time and must stay last, because it marks the link as complete.
    // check_update compares the outer and inner times: with an outer time of 5/7 (high/low) and an
    // inner time still 0/0 they differ, and the product is reported as not fully updated.
    InnerProductParam timeOnly {};
    timeOnly.dwSize = sizeof timeOnly;
    timeOnly.lpInnerTime = &time;
    if (AMACRTWriteInnerProductParam(1, name, &timeOnly) == 0) {
        PRODREG_LOG("Error: write the time to inner\n");
        return 18;
    }
    return 0;
}

// Returns 0 when deleted, 1 if not registered, 2 if not manually maintained, 16 on a failed call.
// Any answer other than 1 from the manual check counts as not manual, so an unexpected value
// refuses the deletion.
int product_remove_outer(const char *productName)
{
    if (productName == nullptr) {
        PRODREG_LOG("product_remove_outer(): param productName is NULL\n");
        return 16;
    }
    DWORD registered = 0;
    if (AMACRTCheckProduct(productName, &registered) == 0)
        return 16;
    if (registered == 0)
        return 1;
    if (AMACRTIsManualProduct(productName) != 1)
        return 2;
    return AMACRTDeleteProduct(productName) != 0 ? 0 : 16;
}

int product_remove_inner(const char *productName)
{
    if (productName == nullptr) {
        PRODREG_LOG("product_remove(): param productName is NULL\n");
        return 16;
    }
    DWORD linked = 0;
    if (AMACRTCheckInnerProduct(productName, &linked) == 0)
        return 16;
    // No link means nothing to undo and counts as success; a product registered only on the
    // outside, as after install code 2, can thus be removed normally.
    if (linked == 0)
        return 0;
    // One byte longer than the capacity given to the library, so the last byte stays zero even
    // when the text fills the whole capacity.
    char removeSource[kRemoveSourceCapacity + 1] = {};
    InnerProductParam record {};
    record.dwSize = sizeof record;
    record.dwRemoveSourceLen = kRemoveSourceCapacity;
    record.lpszRemoveSource = removeSource;
    if (AMACRTReadInnerProductParam(0, productName, &record) == 0)
        return 16;
    char empty[1] = "";
    // The tables are removed before the link is deleted. If this step fails the link survives, and
    // with it the remove source that a later attempt has to read.
    if (ExecRTCopy(productName, SOV_RTCOPY_REMOVE, removeSource, kRemoveSourceCapacity, empty, 0, 0, 0) == 0)
        return 16;
    return AMACRTDeleteInnerProduct(productName) != 0 ? 0 : 16;
}

} // namespace prodreg
