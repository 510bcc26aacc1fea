// prodtable.dll: registry number, the agent's language and the product table
// (outer registrations). State in <tree>/standin/products/state (store.h).
#include "hostbase.h"
#include "prodlib.h"
#include "store.h"

#include <algorithm>
#include <cstring>

extern "C" {
// Exports the C entry points for the outer product registrations and for two agent settings. Each
// call runs inside prodstore::guard, which is given the value that means failure: 0, or nullptr
// for GetProductInfo. Listing, checking, the manual flag and deleting are passed on to the store
// with Level::Outer; the reads of single products open the state themselves, look the name up and
// copy the result out while the state is still held. Nothing is cached between calls, so each one
// sees the file as it is then.
DWORD dwManual = 0;
}

namespace {

constexpr const char *kSource = "prodtable";

// The one registry the stand-in serves, and the number that releases it.
constexpr DWORD kAgentRegistry = 0;
constexpr DWORD kReleaseRegistry = 0xFFFFFFFFu;

} // namespace

extern "C" DWORD AMACEXSetRegistryNumber(DWORD number)
{
    return prodstore::guard<DWORD>(0, kSource, "AMACEXSetRegistryNumber", [&]() -> DWORD {
        if (prodstore::faulted(kSource, "AMACEXSetRegistryNumber"))
            return 0;
        // Just 0 and 0xFFFFFFFF are accepted, and accepting either stores nothing: the result is
        // the whole effect.
        if (number != kAgentRegistry && number != kReleaseRegistry) {
            SovLog(g_debug_flag | SOV_LOG_CONFIG, kSource, __LINE__, "AMACEXSetRegistryNumber: no registry %u", number);
            return 0;
        }
        return 1;
    });
}

extern "C" DWORD AMACRTReadLanguageID(DWORD *languageID)
{
    return prodstore::guard<DWORD>(0, kSource, "AMACRTReadLanguageID", [&]() -> DWORD {
        if (languageID == nullptr || prodstore::faulted(kSource, "AMACRTReadLanguageID"))
            return 0;
        HKEY key = nullptr;
        if (RegOpenKeyEx(SOV_HKEY_LOCAL_MACHINE_VALUE, "SOFTWARE\\MIROVAN\\SOVAgent", 0, KEY_READ, &key) != 0)
            return 0;
        DWORD type = 0, value = 0, size = sizeof value;
        // size goes in as the room in value. The key is closed before the result is judged, so the
        // error return below has nothing left to release.
        LONG rc = RegQueryValueEx(key, "LanguageID", nullptr, &type, reinterpret_cast<BYTE *>(&value), &size);
        RegCloseKey(key);
        // The type test matters because another kind of value of up to four bytes would also fit
        // into value. *languageID is written just for a number from 1 to 65535.
        if (rc != 0 || type != REG_DWORD || value == 0 || value > 65535) {
            SovLog(g_debug_flag | SOV_LOG_CONFIG, kSource, __LINE__, "AMACRTReadLanguageID: no valid LanguageID value");
            return 0;
        }
        *languageID = value;
        return 1;
    });
}

extern "C" DWORD AMACRTEnumProduct(DWORD *count, DWORD *width, char **data)
{
    return prodstore::guard<DWORD>(0, kSource, "AMACRTEnumProduct", [&]() -> DWORD {
        return prodstore::enumerate(prodstore::Level::Outer, kSource, "AMACRTEnumProduct", count, width, data);
    });
}

extern "C" DWORD AMACRTCheckProduct(const char *name, DWORD *registered)
{
    return prodstore::guard<DWORD>(0, kSource, "AMACRTCheckProduct", [&]() -> DWORD {
        return prodstore::check(prodstore::Level::Outer, kSource, "AMACRTCheckProduct", name, registered);
    });
}

// A result of 0 does not tell a product that isn't manual from one that isn't registered or a
// state that can't be opened.
extern "C" DWORD AMACRTIsManualProduct(const char *name)
{
    return prodstore::guard<DWORD>(0, kSource, "AMACRTIsManualProduct", [&]() -> DWORD {
        return prodstore::isManual(prodstore::Level::Outer, kSource, "AMACRTIsManualProduct", name);
    });
}

extern "C" DWORD AMACRTReadProductParam(DWORD, const char *name, ProductParam *param)
{
    return prodstore::guard<DWORD>(0, kSource, "AMACRTReadProductParam", [&]() -> DWORD {
        auto n = prodstore::arg(name);
        // A dwSize above sizeof(ProductParam) is accepted, a smaller one is refused before other
        // members are read.
        if (!n || param == nullptr || param->dwSize < sizeof(ProductParam))
            return 0;
        auto st = prodstore::open(kSource, "AMACRTReadProductParam", prodstore::Access::Read);
        if (!st)
            return 0;
        const prodstore::Product *p = st->product(*n);
        if (p == nullptr)
            return 0;
        // With a null lpszSource the call still succeeds, and so serves as a test that the product
        // exists.
        if (param->lpszSource != nullptr) {
            // dwSourceLen has to count the NUL: a source of 10 characters needs 11. Nothing is
            // copied when it doesn't fit.
            if (p->reportTable.size() + 1 > param->dwSourceLen) {
                SovLog(g_debug_flag | SOV_LOG_CONFIG, kSource, __LINE__,
                       "AMACRTReadProductParam: report-table source of %s does not fit %u bytes", p->name.c_str(),
                       param->dwSourceLen);
                return 0;
            }
            std::memcpy(param->lpszSource, p->reportTable.c_str(), p->reportTable.size() + 1);
        }
        return 1;
    });
}

extern "C" DWORD AMACRTGetProductTime(const char *name, FILETIME *time)
{
    return prodstore::guard<DWORD>(0, kSource, "AMACRTGetProductTime", [&]() -> DWORD {
        auto n = prodstore::arg(name);
        if (!n || time == nullptr)
            return 0;
        auto st = prodstore::open(kSource, "AMACRTGetProductTime", prodstore::Access::Read);
        if (!st)
            return 0;
        const prodstore::Product *p = st->product(*n);
        if (p == nullptr)
            return 0;
        *time = prodstore::toFileTime(p->time);
        return 1;
    });
}

extern "C" DWORD AMACRTDeleteProduct(const char *name)
{
    return prodstore::guard<DWORD>(0, kSource, "AMACRTDeleteProduct", [&]() -> DWORD {
        return prodstore::erase(prodstore::Level::Outer, kSource, "AMACRTDeleteProduct", name);
    });
}

// The record is a separate calloc block, so it stays valid after the state and its lock are gone,
// and the caller has to release it.
extern "C" ProductInfo *GetProductInfo(const char *name)
{
    return prodstore::guard<ProductInfo *>(nullptr, kSource, "GetProductInfo", [&]() -> ProductInfo * {
        auto n = prodstore::arg(name);
        if (!n)
            return nullptr;
        auto st = prodstore::open(kSource, "GetProductInfo", prodstore::Access::Read);
        if (!st)
            return nullptr;
        const prodstore::Product *p = st->product(*n);
        return p != nullptr ? prodstore::newProductInfo(*p) : nullptr;
    });
}
