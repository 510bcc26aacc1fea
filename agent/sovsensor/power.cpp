// Shutdown monitoring and watchdog timer settings. They live in the registry
// store under SOFTWARE/MIROVAN/SOVAgent/Shutdown and .../WDT, with built-in
// defaults for whatever is not stored yet (see agent/README.md, "Shutdown and
// watchdog settings").
//
// This is settings only: nothing here opens a watchdog or IPMI device. Opening
// a watchdog device arms a timer that resets the machine when nobody feeds it.
#include "power.h"
#include "hostbase.h"
#include "regbatch.h"
#include "tree.h"

#include <array>
#include <string>

namespace {

constexpr const char *kSource = "power";
constexpr const char *kShutdownKey = "SOFTWARE/MIROVAN/SOVAgent/Shutdown";
constexpr const char *kWdtKey = "SOFTWARE/MIROVAN/SOVAgent/WDT";

// Marks a record as one this service filled; a Set refuses a record whose
// service word came back changed.
constexpr DWORD kShutdownMarker = 0x53485554u; // "SHUT"
constexpr DWORD kWdtMarker = 0x57445420u;      // "WDT "

// Bounds of an enabled setting, inclusive, in seconds.
constexpr DWORD kShutdownTimeoutMin = 300, kShutdownTimeoutMax = 6000;
constexpr DWORD kWdtTimeoutMin = 90, kWdtTimeoutMax = 600;
constexpr DWORD kWdtIntervalMin = 30, kWdtIntervalMax = 60;

// The action codes, laid out like the timer-actions byte of an IPMI watchdog:
// bits 6..4 the pre-timeout interrupt (2: NMI), bits 2..0 the timeout action
// (0 none, 1 reset, 2 power off, 3 power cycle). One row per list pair; both
// directions of the translation read this table.
struct ActionPair {
    LONG when;
    LONG after;
    LONG code;
};
constexpr std::array<ActionPair, 8> kActions {{
    {SOV_WHEN_NOTHING, SOV_AFTER_NONE, 0x00},
    {SOV_WHEN_NOTHING, SOV_AFTER_RESET, 0x01},
    {SOV_WHEN_NOTHING, SOV_AFTER_POWEROFF, 0x02},
    {SOV_WHEN_NOTHING, SOV_AFTER_POWERCYCLE, 0x03},
    {SOV_WHEN_NMI, SOV_AFTER_NONE, 0x20},
    {SOV_WHEN_NMI, SOV_AFTER_RESET, 0x21},
    {SOV_WHEN_NMI, SOV_AFTER_POWEROFF, 0x22},
    {SOV_WHEN_NMI, SOV_AFTER_POWERCYCLE, 0x23},
}};

const ActionPair *pairOfCode(LONG code)
{
    for (const ActionPair &p : kActions)
        if (p.code == code)
            return &p;
    return nullptr;
}

const ActionPair *pairOfPositions(LONG when, LONG after)
{
    for (const ActionPair &p : kActions)
        if (p.when == when && p.after == after)
            return &p;
    return nullptr;
}

// Defaults: both off; shutdown: 20 minutes, then power off; watchdog: fed
// every 30 s, expires after 3 minutes, then reset.
constexpr SHUTDOWNDATA kDefaultShutdown {0, 1200, 0x02, kShutdownMarker};
constexpr WDTDATA kDefaultWdt {0, 30, 180, 0x01, kWdtMarker};

const HKEY kRoot = SOV_HKEY_LOCAL_MACHINE_VALUE;

void logProblem(int line, const std::string &message)
{
    SovLog(g_debug_flag | SOV_LOG_CONFIG, kSource, line, "%s", message.c_str());
}

class Key {
public:
    Key() = default;
    ~Key()
    {
        if (key_ != nullptr)
            RegCloseKey(key_);
    }
    Key(const Key &) = delete;
    Key &operator=(const Key &) = delete;
    // false when the key does not exist (its values then read as not stored).
    bool open(const char *path) { return RegOpenKeyEx(kRoot, path, 0, KEY_READ, &key_) == 0; }
    bool create(const char *path)
    {
        DWORD disposition = 0;
        return RegCreateKeyEx(kRoot, path, 0, "", 0, KEY_ALL_ACCESS, nullptr, &key_, &disposition) == 0;
    }
    HKEY get() const { return key_; }

private:
    HKEY key_ = nullptr;
};

// Reads a stored number into value; a value not stored leaves it alone. false
// when the value exists but is not a 32-bit number.
bool readNumber(const Key &key, const char *what, const char *name, DWORD &value)
{
    if (key.get() == nullptr)
        return true;
    DWORD type = REG_NONE;
    DWORD data = 0;
    DWORD size = sizeof data;
    LONG rc = RegQueryValueEx(key.get(), name, nullptr, &type, reinterpret_cast<BYTE *>(&data), &size);
    if (rc == ERROR_FILE_NOT_FOUND)
        return true;
    if (rc != ERROR_SUCCESS || type != REG_DWORD || size != sizeof data) {
        logProblem(__LINE__, std::string(what) + " setting " + name + " is not a 32-bit number");
        return false;
    }
    value = data;
    return true;
}

bool readSigned(const Key &key, const char *what, const char *name, LONG &value)
{
    DWORD pattern = static_cast<DWORD>(value);
    if (!readNumber(key, what, name, pattern))
        return false;
    value = static_cast<LONG>(pattern);
    return true;
}

bool writeNumber(const Key &key, const char *name, DWORD value)
{
    return RegSetValueEx(key.get(), name, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&value), sizeof value) == 0;
}

bool within(DWORD value, DWORD lower, DWORD upper) { return value >= lower && value <= upper; }

// What a Set refuses, or "" when the record may be stored. Ranges and the
// code are judged only for an enabled setting: a disabled one keeps whatever
// it held.
std::string refusal(LONG enable, DWORD reserved, DWORD marker)
{
    if (reserved != marker)
        return "the service word was changed";
    if (enable != 0 && enable != 1)
        return "Enable is " + std::to_string(enable) + ", not 0 or 1";
    return "";
}

std::string rangeRefusal(const char *field, DWORD value, DWORD lower, DWORD upper)
{
    if (within(value, lower, upper))
        return "";
    return std::string(field) + " " + std::to_string(value) + " is outside " + std::to_string(lower) + ".." +
           std::to_string(upper);
}

std::string codeRefusal(LONG code)
{
    return pairOfCode(code) != nullptr ? "" : "action code " + std::to_string(code) + " stands for no action";
}

} // namespace

extern "C" int GetTimeoutAct(LONG *when, LONG *after, LONG action)
{
    if (when == nullptr || after == nullptr || standin::faultRequested("GetTimeoutAct"))
        return 0;
    const ActionPair *p = pairOfCode(action);
    if (p == nullptr) {
        logProblem(__LINE__, "action code " + std::to_string(action) + " stands for no action");
        return 0;
    }
    *when = p->when;
    *after = p->after;
    return 1;
}

extern "C" int SetTimeoutAct(LONG when, LONG after, LONG *action)
{
    if (action == nullptr || standin::faultRequested("SetTimeoutAct"))
        return 0;
    const ActionPair *p = pairOfPositions(when, after);
    if (p == nullptr) {
        logProblem(__LINE__, "no action for the positions " + std::to_string(when) + ", " + std::to_string(after));
        return 0;
    }
    *action = p->code;
    return 1;
}

extern "C" int GetAllofShutDown(SHUTDOWNDATA *data)
{
    if (data == nullptr || standin::faultRequested("GetAllofShutDown"))
        return 0;
    SHUTDOWNDATA out = kDefaultShutdown;
    Key key;
    key.open(kShutdownKey);
    bool ok = readSigned(key, "shutdown", "Enable", out.Enable);
    ok = readNumber(key, "shutdown", "Timeout", out.Timeout) && ok;
    ok = readSigned(key, "shutdown", "Action", out.Action) && ok;
    if (!ok)
        return 0;
    *data = out;
    return 1;
}

extern "C" int SetAllofShutDown(SHUTDOWNDATA *data)
{
    if (data == nullptr)
        return ERROR_INVALID_PARAMETER;
    if (standin::faultRequested("SetAllofShutDown"))
        return ERROR_WRITE_FAULT;
    std::string why = refusal(data->Enable, data->Reserved, kShutdownMarker);
    if (why.empty() && data->Enable == 1) {
        why = rangeRefusal("Timeout", data->Timeout, kShutdownTimeoutMin, kShutdownTimeoutMax);
        if (why.empty())
            why = codeRefusal(data->Action);
    }
    if (!why.empty()) {
        logProblem(__LINE__, "shutdown settings refused: " + why);
        return ERROR_INVALID_PARAMETER;
    }
    Key key;
    // The record's values are stored together (only those that changed).
    standin::RegistryBatch batch;
    bool ok = key.create(kShutdownKey) && writeNumber(key, "Enable", static_cast<DWORD>(data->Enable)) &&
              writeNumber(key, "Timeout", data->Timeout) &&
              writeNumber(key, "Action", static_cast<DWORD>(data->Action));
    ok = batch.commit() && ok;
    if (!ok) {
        logProblem(__LINE__, "cannot store the shutdown settings");
        return ERROR_WRITE_FAULT;
    }
    SovLog(g_debug_flag, kSource, __LINE__, "shutdown settings stored: Enable %d, Timeout %u, Action %d",
           static_cast<int>(data->Enable), static_cast<unsigned>(data->Timeout), static_cast<int>(data->Action));
    return 0;
}

extern "C" int GetAllofWDT(WDTDATA *data)
{
    if (data == nullptr || standin::faultRequested("GetAllofWDT"))
        return 0;
    WDTDATA out = kDefaultWdt;
    Key key;
    key.open(kWdtKey);
    bool ok = readSigned(key, "watchdog", "Enable", out.Enable);
    ok = readNumber(key, "watchdog", "Interval", out.Interval) && ok;
    ok = readNumber(key, "watchdog", "Timeout", out.Timeout) && ok;
    ok = readSigned(key, "watchdog", "Action", out.Action) && ok;
    if (!ok)
        return 0;
    *data = out;
    return 1;
}

extern "C" int SetAllofWDT(WDTDATA *data)
{
    if (data == nullptr)
        return ERROR_INVALID_PARAMETER;
    if (standin::faultRequested("SetAllofWDT"))
        return ERROR_WRITE_FAULT;
    std::string why = refusal(data->Enable, data->Reserved, kWdtMarker);
    if (why.empty() && data->Enable == 1) {
        why = rangeRefusal("Timeout", data->Timeout, kWdtTimeoutMin, kWdtTimeoutMax);
        if (why.empty())
            why = rangeRefusal("Interval", data->Interval, kWdtIntervalMin, kWdtIntervalMax);
        if (why.empty())
            why = codeRefusal(data->Action);
    }
    if (!why.empty()) {
        logProblem(__LINE__, "watchdog settings refused: " + why);
        return ERROR_INVALID_PARAMETER;
    }
    Key key;
    standin::RegistryBatch batch;
    bool ok = key.create(kWdtKey) && writeNumber(key, "Enable", static_cast<DWORD>(data->Enable)) &&
              writeNumber(key, "Interval", data->Interval) && writeNumber(key, "Timeout", data->Timeout) &&
              writeNumber(key, "Action", static_cast<DWORD>(data->Action));
    ok = batch.commit() && ok;
    if (!ok) {
        logProblem(__LINE__, "cannot store the watchdog settings");
        return ERROR_WRITE_FAULT;
    }
    SovLog(g_debug_flag, kSource, __LINE__, "watchdog settings stored: Enable %d, Interval %u, Timeout %u, Action %d",
           static_cast<int>(data->Enable), static_cast<unsigned>(data->Interval), static_cast<unsigned>(data->Timeout),
           static_cast<int>(data->Action));
    return 0;
}
