// prodtable.dll: registry number, the agent's language and the product table
// (outer registrations). State in <tree>/standin/products/state (store.h).
#include "agentlib/hostbase.h"
#include "agentlib/prodlib.h"
#include "standin/prodtable/store.h"

#include <algorithm>
#include <cstring>

extern "C" {
DWORD dwManual = 0;
}

namespace {

constexpr standin::Log kLog("prodtable");

// The one registry the stand-in serves, and the number that releases it.
constexpr DWORD kAgentRegistry = 0;
constexpr DWORD kReleaseRegistry = 0xFFFFFFFFu;

// Runs body(product) on the named [Product] record under a shared lock:
// failure when the name is null, the state cannot be read or the product is
// not there.
template <class Result, class Body>
Result withProduct(const char *operation, const char *name, Result failure, Body &&body)
{
    return standin::guarded(kLog.source(), operation, failure, [&]() -> Result {
        auto n = prodstore::arg(name);
        if (!n)
            return failure;
        auto st = prodstore::open(kLog, operation, prodstore::Access::Read);
        if (!st)
            return failure;
        const prodstore::Product *p = (*st)->products.find(*n);
        return p != nullptr ? body(*p) : failure;
    });
}

} // namespace

extern "C" DWORD AMACEXSetRegistryNumber(DWORD number)
{
    return standin::guarded(kLog.source(), "AMACEXSetRegistryNumber", DWORD {0}, [&]() -> DWORD {
        if (auto chosen = prodstore::watched("AMACEXSetRegistryNumber", [&] { return std::to_string(number); }))
            return *chosen;
        if (prodstore::faulted(kLog, "AMACEXSetRegistryNumber"))
            return 0;
        if (number != kAgentRegistry && number != kReleaseRegistry) {
            kLog.config(__LINE__, "AMACEXSetRegistryNumber: no registry " + std::to_string(number));
            return 0;
        }
        return 1;
    });
}

extern "C" DWORD AMACRTReadLanguageID(DWORD *languageID)
{
    return standin::guarded(kLog.source(), "AMACRTReadLanguageID", DWORD {0}, [&]() -> DWORD {
        if (auto chosen = prodstore::watched("AMACRTReadLanguageID", [] { return std::string(); }))
            return *chosen;
        if (languageID == nullptr || prodstore::faulted(kLog, "AMACRTReadLanguageID"))
            return 0;
        HKEY key = nullptr;
        if (RegOpenKeyEx(SOV_HKEY_LOCAL_MACHINE_VALUE, "SOFTWARE\\MIROVAN\\SOVAgent", 0, KEY_READ, &key) != 0)
            return 0;
        DWORD type = 0, value = 0, size = sizeof value;
        LONG rc = RegQueryValueEx(key, "LanguageID", nullptr, &type, reinterpret_cast<BYTE *>(&value), &size);
        RegCloseKey(key);
        if (rc != 0 || type != REG_DWORD || value == 0 || value > 65535) {
            kLog.config(__LINE__, "AMACRTReadLanguageID: no valid LanguageID value");
            return 0;
        }
        *languageID = value;
        return 1;
    });
}

extern "C" DWORD AMACRTEnumProduct(DWORD *count, DWORD *width, char **data)
{
    return prodstore::enumerate(prodstore::Level::Outer, kLog, "AMACRTEnumProduct", count, width, data);
}

extern "C" DWORD AMACRTCheckProduct(const char *name, DWORD *registered)
{
    return prodstore::check(prodstore::Level::Outer, kLog, "AMACRTCheckProduct", name, registered);
}

extern "C" DWORD AMACRTIsManualProduct(const char *name)
{
    return prodstore::isManual(prodstore::Level::Outer, kLog, "AMACRTIsManualProduct", name);
}

extern "C" DWORD AMACRTReadProductParam(DWORD, const char *name, ProductParam *param)
{
    if (auto chosen = prodstore::watched("AMACRTReadProductParam", [&] { return prodstore::textArgument(name); }))
        return *chosen;
    if (param == nullptr || param->dwSize < sizeof(ProductParam))
        return 0;
    return withProduct("AMACRTReadProductParam", name, DWORD {0}, [&](const prodstore::Product &p) -> DWORD {
        if (param->lpszSource != nullptr) {
            if (p.reportTable.size() + 1 > param->dwSourceLen) {
                kLog.config(__LINE__, "AMACRTReadProductParam: report-table source of " + p.name + " does not fit " +
                                          std::to_string(param->dwSourceLen) + " bytes");
                return 0;
            }
            std::memcpy(param->lpszSource, p.reportTable.c_str(), p.reportTable.size() + 1);
        }
        return 1;
    });
}

extern "C" DWORD AMACRTGetProductTime(const char *name, FILETIME *time)
{
    if (auto chosen = prodstore::watched("AMACRTGetProductTime", [&] { return prodstore::textArgument(name); }))
        return *chosen;
    if (time == nullptr)
        return 0;
    return withProduct("AMACRTGetProductTime", name, DWORD {0}, [&](const prodstore::Product &p) -> DWORD {
        *time = prodstore::toFileTime(p.time);
        return 1;
    });
}

extern "C" DWORD AMACRTDeleteProduct(const char *name)
{
    return prodstore::erase(prodstore::Level::Outer, kLog, "AMACRTDeleteProduct", name);
}

// A chosen answer, whatever its number, is no information (null).
extern "C" ProductInfo *GetProductInfo(const char *name)
{
    if (prodstore::watched("GetProductInfo", [&] { return prodstore::textArgument(name); }))
        return nullptr;
    return withProduct("GetProductInfo", name, static_cast<ProductInfo *>(nullptr),
                       [](const prodstore::Product &p) { return prodstore::newProductInfo(p); });
}
