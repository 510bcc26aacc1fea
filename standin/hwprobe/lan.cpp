// LAN monitoring settings: the interval and three thresholds in the registry
// store under SOFTWARE/MIROVAN/SOVAgent/LAN, with in-range defaults for
// whatever is not stored yet (see standin/README.md, "LAN settings").
#include "agentlib/hostbase.h"
#include "agentlib/lan_settings.h"
#include "standin/base/calls.h"
#include "standin/base/logging.h"
#include "standin/base/regkey.h"
#include "standin/base/tree.h"
#include "standin/hostbase/standin_registry.h"

#include <string>

namespace {

constexpr const char *kSource = "lan";
constexpr const char *kLanKey = "SOFTWARE/MIROVAN/SOVAgent/LAN";
constexpr SOV_LAN_DATA kDefaults {60, 10, 20, 30};

// One field: its value name in the store and its bounds.
struct Field {
    const char *name;
    LONG SOV_LAN_DATA::*member;
    LONG lower;
    LONG upper;
    int bit;
};
constexpr Field kFields[] = {
    {"Interval", &SOV_LAN_DATA::interval, LAN_INTERVAL_MIN, LAN_INTERVAL_MAX, LAN_ERR_INTERVAL},
    {"HardwareError", &SOV_LAN_DATA::hwError, LAN_HW_MIN, LAN_HW_MAX, LAN_ERR_HW},
    {"Retry", &SOV_LAN_DATA::retry, LAN_RETRY_MIN, LAN_RETRY_MAX, LAN_ERR_RETRY},
    {"Abort", &SOV_LAN_DATA::abort, LAN_ABORT_MIN, LAN_ABORT_MAX, LAN_ERR_ABORT},
};

constexpr standin::Log kLog(kSource);

using Key = standin::RegKey;

} // namespace

static int getLanDataFromRegistry(SOV_LAN_DATA *data)
{
    if (data == nullptr || standin::faultRequested("GetLanDataFromRegistry"))
        return 1;
    SOV_LAN_DATA read = kDefaults;
    standin::RegistryRead record;
    Key key;
    LONG opened = key.openResult(kLanKey);
    if (opened == ERROR_FILE_NOT_FOUND) {
        *data = read;
        return 0;
    }
    if (opened != ERROR_SUCCESS) {
        kLog.config(__LINE__, "cannot open the LAN settings");
        return 1;
    }
    for (const Field &f : kFields) {
        if (key.readSigned(f.name, read.*f.member) == Key::Read::Unreadable) {
            kLog.config(__LINE__, std::string("LAN setting ") + f.name + " is not a 32-bit number");
            return 1;
        }
    }
    *data = read;
    return 0;
}

// One bit per field outside its bounds.
static int judge(const SOV_LAN_DATA *data)
{
    int bits = 0;
    for (const Field &f : kFields)
        if (data == nullptr || data->*f.member < f.lower || data->*f.member > f.upper)
            bits |= f.bit;
    return bits;
}

static std::string arguments(const SOV_LAN_DATA *data)
{
    return data == nullptr ? "null" : standin::fields(data->interval, data->hwError, data->retry, data->abort);
}

extern "C" int TestInputLanParameter(const SOV_LAN_DATA *data)
{
    constexpr int all = LAN_ERR_INTERVAL | LAN_ERR_HW | LAN_ERR_RETRY | LAN_ERR_ABORT;
    return standin::guarded(kSource, "TestInputLanParameter", all, [&] {
        auto chosen = standin::watchCall("TestInputLanParameter", [&] { return arguments(data); });
        return chosen ? static_cast<int>(*chosen) : judge(data);
    });
}

static int putLanThreshold(const SOV_LAN_DATA *data)
{
    if (auto chosen = standin::watchCall("PutLanThreshold", [&] { return arguments(data); }))
        return static_cast<int>(*chosen);
    if (data == nullptr || standin::faultRequested("PutLanThreshold"))
        return 0;
    // Only values the monitor can work with are stored, whoever calls.
    if (int bits = judge(data); bits != 0) {
        kLog.config(__LINE__, "LAN settings refused, bits " + std::to_string(bits));
        return 0;
    }
    Key key;
    if (!key.create(kLanKey))
        return 0;
    // The four values are one record: stored together (only those that
    // changed), never mixed with another writer's.
    standin::RegistryBatch batch;
    for (const Field &f : kFields) {
        DWORD value = static_cast<DWORD>(data->*f.member);
        if (RegSetValueEx(key.get(), f.name, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&value), sizeof value) != 0) {
            kLog.config(__LINE__, std::string("cannot store the LAN setting ") + f.name);
            return 0; // the batch is dropped: nothing of the record is stored
        }
    }
    if (!batch.commit()) {
        kLog.config(__LINE__, "cannot store the LAN settings");
        return 0;
    }
    std::string stored = "LAN settings stored:";
    for (const Field &f : kFields)
        stored += std::string(" ") + f.name + " " + std::to_string(data->*f.member);
    kLog.info(__LINE__, stored + " " + standin::changedBy());
    return 1;
}

extern "C" int GetLanDataFromRegistry(SOV_LAN_DATA *data)
{
    return standin::guarded(kSource, "GetLanDataFromRegistry", int {1}, [&] { return getLanDataFromRegistry(data); });
}

extern "C" int PutLanThreshold(const SOV_LAN_DATA *data)
{
    return standin::guarded(kSource, "PutLanThreshold", int {0}, [&] { return putLanThreshold(data); });
}
