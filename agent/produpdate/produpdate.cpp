// produpdate.dll: product information files, version comparison and the
// outer registration (registerPP, updatePP), and UpdateSrc.
#include "prodlib.h"
#include "hostbase.h"
#include "tree.h"
#include "../prodtable/store.h"

#include <algorithm>

namespace {

constexpr const char *kSource = "produpdate";

// An information file is a few lines; anything bigger is not one.
constexpr size_t kMaxInfoFile = 64 * 1024;

std::optional<std::vector<uint32_t>> versionOf(const ProductInfo *info)
{
    if (info == nullptr)
        return std::nullopt;
    auto text = prodstore::arrayText(info->szVersion, sizeof info->szVersion);
    return text ? prodstore::parseVersion(*text) : std::nullopt;
}

} // namespace

extern "C" ProductInfo *SOVPRGX_readRI(const char *path)
{
    if (path == nullptr || prodstore::faulted(kSource, "SOVPRGX_readRI"))
        return nullptr;
    auto text = standin::readFile(path);
    if (!text) {
        SovLog(g_debug_flag | SOV_LOG_SYSFAIL, kSource, __LINE__, "SOVPRGX_readRI: cannot read %s", path);
        return nullptr;
    }
    if (text->size() > kMaxInfoFile) {
        SovLog(g_debug_flag | SOV_LOG_CONFIG, kSource, __LINE__, "SOVPRGX_readRI: %s is larger than %zu bytes", path,
               kMaxInfoFile);
        return nullptr;
    }
    std::string error;
    auto product = prodstore::parseInfoFile(*text, error);
    if (!product) {
        SovLog(g_debug_flag | SOV_LOG_CONFIG, kSource, __LINE__, "SOVPRGX_readRI: %s %s", path, error.c_str());
        return nullptr;
    }
    return prodstore::newProductInfo(*product);
}

extern "C" DWORD SOVPRGX_PPVersionNewer(const ProductInfo *newer, const ProductInfo *installed)
{
    if (prodstore::faulted(kSource, "SOVPRGX_PPVersionNewer"))
        return 0;
    auto a = versionOf(newer);
    auto b = versionOf(installed);
    if (!a || !b)
        return 0;
    // Missing trailing numbers count as 0: "2.1" equals "2.1.0".
    size_t n = std::max(a->size(), b->size());
    a->resize(n, 0);
    b->resize(n, 0);
    return *a > *b ? 1 : 0;
}

extern "C" DWORD registerPP(const ProductInfo *info)
{
    if (info == nullptr || prodstore::faulted(kSource, "registerPP"))
        return SOV_PP_FAILED;
    std::string error;
    auto product = prodstore::productFromInfo(*info, error);
    if (!product) {
        SovLog(g_debug_flag | SOV_LOG_CONFIG, kSource, __LINE__, "registerPP: %s", error.c_str());
        return SOV_PP_FAILED;
    }
    auto st = prodstore::load(kSource, "registerPP");
    if (!st)
        return SOV_PP_FAILED;
    if (st->product(product->name) != nullptr) {
        SovLog(g_debug_flag | SOV_LOG_CONFIG, kSource, __LINE__, "registerPP: %s is registered already",
               product->name.c_str());
        return SOV_PP_FAILED;
    }
    product->manual = dwManual == 1;
    product->time = prodstore::now();
    st->products.push_back(std::move(*product));
    return prodstore::save(*st, kSource, "registerPP") ? 0 : SOV_PP_FAILED;
}

extern "C" DWORD updatePP(const ProductInfo *info)
{
    if (info == nullptr || prodstore::faulted(kSource, "updatePP"))
        return SOV_PP_FAILED;
    std::string error;
    auto product = prodstore::productFromInfo(*info, error);
    if (!product) {
        SovLog(g_debug_flag | SOV_LOG_CONFIG, kSource, __LINE__, "updatePP: %s", error.c_str());
        return SOV_PP_FAILED;
    }
    auto st = prodstore::load(kSource, "updatePP");
    if (!st)
        return SOV_PP_FAILED;
    prodstore::Product *old = st->product(product->name);
    if (old == nullptr)
        return SOV_PP_FAILED;
    // An update always moves the time stamp on, so that a link made before
    // it no longer matches.
    product->manual = old->manual;
    product->time = std::max(prodstore::now(), old->time + 1);
    *old = std::move(*product);
    return prodstore::save(*st, kSource, "updatePP") ? 0 : SOV_PP_FAILED;
}

// Records in the agent's list the report-table source the product was
// linked from.
extern "C" DWORD UpdateSrc(const char *name)
{
    auto n = prodstore::arg(name);
    if (!n)
        return 0;
    auto st = prodstore::open(kSource, "UpdateSrc");
    if (!st)
        return 0;
    const prodstore::Product *outer = st->product(*n);
    prodstore::Linked *inner = st->link(*n);
    if (outer == nullptr || inner == nullptr)
        return 0;
    inner->source = outer->reportTable;
    return prodstore::save(*st, kSource, "UpdateSrc") ? 1 : 0;
}
