// LAN monitoring settings: the interval and three thresholds in the registry
// store under SOFTWARE/MIROVAN/SOVAgent/LAN, with in-range defaults for
// whatever is not stored yet (see agent/README.md, "LAN settings").
#include "hostbase.h"
#include "lan_settings.h"
#include "regbatch.h"
#include "tree.h"

#include <string>

namespace {

constexpr const char *kSource = "lan";
constexpr const char *kLanKey = "SOFTWARE/MIROVAN/SOVAgent/LAN";
constexpr SOV_LAN_DATA kDefaults {60, 10, 20, 30};

const HKEY kRoot = SOV_HKEY_LOCAL_MACHINE_VALUE;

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

void logProblem(int line, const std::string &message)
{
    SovLog(g_debug_flag | SOV_LOG_CONFIG, kSource, line, "%s", message.c_str());
}

class Key {
public:
    ~Key()
    {
        if (key_ != nullptr)
            RegCloseKey(key_);
    }
    // The result of the open: 2 when the key does not exist yet.
    LONG open() { return RegOpenKeyEx(kRoot, kLanKey, 0, KEY_READ, &key_); }
    bool create()
    {
        DWORD disposition = 0;
        return RegCreateKeyEx(kRoot, kLanKey, 0, "", 0, KEY_ALL_ACCESS, nullptr, &key_, &disposition) == 0;
    }
    HKEY get() const { return key_; }

private:
    HKEY key_ = nullptr;
};

} // namespace

extern "C" int GetLanDataFromRegistry(SOV_LAN_DATA *data)
{
    if (data == nullptr || standin::faultRequested("GetLanDataFromRegistry"))
        return 1;
    SOV_LAN_DATA read = kDefaults;
    standin::RegistryRead record;
    Key key;
    LONG opened = key.open();
    if (opened == ERROR_FILE_NOT_FOUND) {
        *data = read;
        return 0;
    }
    if (opened != ERROR_SUCCESS) {
        logProblem(__LINE__, "cannot open the LAN settings");
        return 1;
    }
    for (const Field &f : kFields) {
        DWORD type = REG_NONE;
        DWORD value = 0;
        DWORD size = sizeof value;
        LONG rc = RegQueryValueEx(key.get(), f.name, nullptr, &type, reinterpret_cast<BYTE *>(&value), &size);
        if (rc == ERROR_FILE_NOT_FOUND)
            continue;
        if (rc != ERROR_SUCCESS || type != REG_DWORD || size != sizeof value) {
            logProblem(__LINE__, std::string("LAN setting ") + f.name + " is not a 32-bit number");
            return 1;
        }
        read.*f.member = static_cast<LONG>(value);
    }
    *data = read;
    return 0;
}

extern "C" int TestInputLanParameter(const SOV_LAN_DATA *data)
{
    int bits = 0;
    for (const Field &f : kFields)
        if (data == nullptr || data->*f.member < f.lower || data->*f.member > f.upper)
            bits |= f.bit;
    return bits;
}

extern "C" int PutLanThreshold(const SOV_LAN_DATA *data)
{
    if (data == nullptr || standin::faultRequested("PutLanThreshold"))
        return 0;
    // Only values the monitor can work with are stored, whoever calls.
    if (int bits = TestInputLanParameter(data); bits != 0) {
        logProblem(__LINE__, "LAN settings refused, bits " + std::to_string(bits));
        return 0;
    }
    Key key;
    if (!key.create())
        return 0;
    // The four values are one record: stored together (only those that
    // changed), never mixed with another writer's.
    standin::RegistryBatch batch;
    for (const Field &f : kFields) {
        DWORD value = static_cast<DWORD>(data->*f.member);
        if (RegSetValueEx(key.get(), f.name, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&value), sizeof value) != 0) {
            logProblem(__LINE__, std::string("cannot store the LAN setting ") + f.name);
            return 0; // the batch is dropped: nothing of the record is stored
        }
    }
    if (!batch.commit()) {
        logProblem(__LINE__, "cannot store the LAN settings");
        return 0;
    }
    return 1;
}
