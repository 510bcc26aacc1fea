// produpdate.dll: product information files, version comparison and the
// outer registration (registerPP, updatePP), and UpdateSrc.
#include "agentlib/hostbase.h"
#include "agentlib/prodlib.h"
#include "standin/base/tree.h"
#include "standin/prodtable/store.h"

#include <algorithm>

namespace {

constexpr standin::Log kLog("produpdate");

// An information file is a few lines; anything bigger is not one.
constexpr size_t kInfoFileCap = 64 * 1024;

std::optional<std::vector<uint32_t>> versionOf(const ProductInfo *info)
{
    if (info == nullptr)
        return std::nullopt;
    auto text = prodstore::arrayText(info->szVersion, sizeof info->szVersion);
    return text ? prodstore::parseVersion(*text) : std::nullopt;
}

// The product name and the version of an information record as the call
// log writes them.
std::string nameArgument(const ProductInfo *info)
{
    if (info == nullptr)
        return "null";
    auto name = prodstore::arrayText(info->szProductName, sizeof info->szProductName);
    return name ? std::string(*name) : "not terminated";
}
std::string versionArgument(const ProductInfo *info)
{
    if (info == nullptr)
        return "null";
    auto version = prodstore::arrayText(info->szVersion, sizeof info->szVersion);
    return version ? std::string(*version) : "not terminated";
}

// The product of a caller's information, checked for the table, with the
// state under the exclusive lock; nullopt (logged) when the operation is in
// the fault list, a field is not valid or the state cannot be read.
struct Change {
    prodstore::Product product;
    prodstore::Locked state;
};

std::optional<Change> prepare(const char *operation, const ProductInfo *info)
{
    if (info == nullptr || prodstore::faulted(kLog, operation))
        return std::nullopt;
    std::string error;
    auto product = prodstore::productFromInfo(*info, error);
    if (!product) {
        kLog.config(__LINE__, std::string(operation) + ": " + error);
        return std::nullopt;
    }
    auto st = prodstore::load(kLog, operation, prodstore::Access::Write);
    if (!st)
        return std::nullopt;
    return Change {std::move(*product), std::move(*st)};
}

} // namespace

// A chosen answer, whatever its number, is no information (null).
extern "C" ProductInfo *SOVPRGX_readRI(const char *path)
{
    if (prodstore::watched("SOVPRGX_readRI", [&] { return prodstore::textArgument(path); }))
        return nullptr;
    return standin::guarded(
        kLog.source(), "SOVPRGX_readRI", static_cast<ProductInfo *>(nullptr), [&]() -> ProductInfo * {
            if (path == nullptr || prodstore::faulted(kLog, "SOVPRGX_readRI"))
                return nullptr;
            // Whatever the path names, only a regular file is read, and never
            // more than the cap and one byte: a device, a FIFO or a huge file is
            // refused at once. A path given by the caller may be a link.
            const standin::ReadResult read = standin::readBounded(path, kInfoFileCap, standin::Links::Follow);
            if (!read.text) {
                const bool refused =
                    read.error == standin::ReadError::NotRegular || read.error == standin::ReadError::TooLarge;
                standin::logLine(kLog.source(), refused ? SOV_LOG_CONFIG : SOV_LOG_SYSFAIL, __LINE__,
                                 std::string("SOVPRGX_readRI: ") + (refused ? "" : "cannot read ") + path +
                                     (refused ? " is " : ": ") + read.reason());
                return nullptr;
            }
            std::string error;
            auto product = prodstore::parseInfoFile(*read.text, error);
            if (!product) {
                kLog.config(__LINE__, std::string("SOVPRGX_readRI: ") + path + " " + error);
                return nullptr;
            }
            return prodstore::newProductInfo(*product);
        });
}

extern "C" DWORD SOVPRGX_PPVersionNewer(const ProductInfo *newer, const ProductInfo *installed)
{
    return standin::guarded(kLog.source(), "SOVPRGX_PPVersionNewer", DWORD {0}, [&]() -> DWORD {
        if (auto chosen = prodstore::watched(
                "SOVPRGX_PPVersionNewer", [&] { return versionArgument(newer) + ", " + versionArgument(installed); }))
            return *chosen;
        if (prodstore::faulted(kLog, "SOVPRGX_PPVersionNewer"))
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
    });
}

extern "C" DWORD registerPP(const ProductInfo *info)
{
    return standin::guarded(kLog.source(), "registerPP", DWORD {SOV_PP_FAILED}, [&]() -> DWORD {
        if (auto chosen = prodstore::watched("registerPP", [&] { return nameArgument(info); }))
            return *chosen;
        auto c = prepare("registerPP", info);
        if (!c)
            return SOV_PP_FAILED;
        if (c->state->products.find(c->product.name) != nullptr) {
            kLog.config(__LINE__, "registerPP: " + c->product.name + " is registered already");
            return SOV_PP_FAILED;
        }
        c->product.manual = dwManual == 1;
        c->product.time = prodstore::now();
        c->state.change().products.add(std::move(c->product));
        return prodstore::save(c->state, kLog, "registerPP") ? 0 : SOV_PP_FAILED;
    });
}

extern "C" DWORD updatePP(const ProductInfo *info)
{
    return standin::guarded(kLog.source(), "updatePP", DWORD {SOV_PP_FAILED}, [&]() -> DWORD {
        if (auto chosen = prodstore::watched("updatePP", [&] { return nameArgument(info); }))
            return *chosen;
        auto c = prepare("updatePP", info);
        if (!c)
            return SOV_PP_FAILED;
        if (c->state->products.find(c->product.name) == nullptr)
            return SOV_PP_FAILED;
        prodstore::Product *old = c->state.change().products.find(c->product.name);
        // An update always moves the time stamp on, so that a link made before
        // it no longer matches.
        c->product.manual = old->manual;
        c->product.time = std::max(prodstore::now(), old->time + 1);
        *old = std::move(c->product);
        return prodstore::save(c->state, kLog, "updatePP") ? 0 : SOV_PP_FAILED;
    });
}

// Records in the agent's list the report-table source the product was
// linked from.
extern "C" DWORD UpdateSrc(const char *name)
{
    return standin::guarded(kLog.source(), "UpdateSrc", DWORD {0}, [&]() -> DWORD {
        if (auto chosen = prodstore::watched("UpdateSrc", [&] { return prodstore::textArgument(name); }))
            return *chosen;
        auto n = prodstore::arg(name);
        if (!n)
            return 0;
        auto st = prodstore::open(kLog, "UpdateSrc", prodstore::Access::Write);
        if (!st)
            return 0;
        const prodstore::Product *outer = (*st)->products.find(*n);
        if (outer == nullptr || (*st)->linked.find(*n) == nullptr)
            return 0;
        const std::string source = outer->reportTable;
        st->change().linked.find(*n)->source = source;
        return prodstore::save(*st, kLog, "UpdateSrc") ? 1 : 0;
    });
}
