// Shutdown monitoring and watchdog timer settings. They live in the registry
// store under SOFTWARE/MIROVAN/SOVAgent/Shutdown and .../WDT, with built-in
// defaults for whatever is not stored yet (see standin/README.md, "Shutdown and
// watchdog settings").
//
// This is settings only: nothing here opens a watchdog or IPMI device. Opening
// a watchdog device arms a timer that resets the machine when nobody feeds it.
#include "agentlib/power.h"
#include "agentlib/hostbase.h"
#include "standin/base/calls.h"
#include "standin/base/logging.h"
#include "standin/base/regkey.h"
#include "standin/base/tree.h"
#include "standin/hostbase/standin_registry.h"

#include <array>
#include <string>
#include <type_traits>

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

using standin::RegKey;

constexpr standin::Log kLog(kSource);

// Reads a stored number into value; a value not stored leaves it alone. false
// (logged) when the value exists but is not a 32-bit number.
template <class Number> bool readSetting(const RegKey &key, const char *what, const char *name, Number &value)
{
    RegKey::Read r;
    if constexpr (std::is_same_v<Number, LONG>)
        r = key.readSigned(name, value);
    else
        r = key.readNumber(name, value);
    if (r != RegKey::Read::Unreadable)
        return true;
    kLog.config(__LINE__, std::string(what) + " setting " + name + " is not a 32-bit number");
    return false;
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

int doGetTimeoutAct(LONG *when, LONG *after, LONG action)
{
    if (auto chosen = standin::watchCall("GetTimeoutAct", [&] { return std::to_string(action); }))
        return static_cast<int>(*chosen);
    if (when == nullptr || after == nullptr || standin::faultRequested("GetTimeoutAct"))
        return 0;
    const ActionPair *p = pairOfCode(action);
    if (p == nullptr) {
        kLog.config(__LINE__, "action code " + std::to_string(action) + " stands for no action");
        return 0;
    }
    *when = p->when;
    *after = p->after;
    return 1;
}

int doSetTimeoutAct(LONG when, LONG after, LONG *action)
{
    if (auto chosen =
            standin::watchCall("SetTimeoutAct", [&] { return std::to_string(when) + ", " + std::to_string(after); }))
        return static_cast<int>(*chosen);
    if (action == nullptr || standin::faultRequested("SetTimeoutAct"))
        return 0;
    const ActionPair *p = pairOfPositions(when, after);
    if (p == nullptr) {
        kLog.config(__LINE__, "no action for the positions " + std::to_string(when) + ", " + std::to_string(after));
        return 0;
    }
    *action = p->code;
    return 1;
}

int doGetAllofShutDown(SHUTDOWNDATA *data)
{
    if (auto chosen = standin::watchCall("GetAllofShutDown", [] { return std::string(); }))
        return static_cast<int>(*chosen);
    if (data == nullptr || standin::faultRequested("GetAllofShutDown"))
        return 0;
    SHUTDOWNDATA out = kDefaultShutdown;
    RegKey key;
    key.open(kShutdownKey);
    bool ok = readSetting(key, "shutdown", "Enable", out.Enable);
    ok = readSetting(key, "shutdown", "Timeout", out.Timeout) && ok;
    ok = readSetting(key, "shutdown", "Action", out.Action) && ok;
    if (!ok)
        return 0;
    *data = out;
    return 1;
}

int doSetAllofShutDown(SHUTDOWNDATA *data)
{
    if (auto chosen = standin::watchCall("SetAllofShutDown", [&] {
            return data == nullptr ? std::string("null")
                                   : standin::fields(data->Enable, data->Timeout, data->Action, data->Reserved);
        }))
        return static_cast<int>(*chosen);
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
        kLog.config(__LINE__, "shutdown settings refused: " + why);
        return ERROR_INVALID_PARAMETER;
    }
    RegKey key;
    // The record's values are stored together (only those that changed).
    standin::RegistryBatch batch;
    bool ok = key.create(kShutdownKey) && key.writeSigned("Enable", data->Enable) &&
              key.writeNumber("Timeout", data->Timeout) && key.writeSigned("Action", data->Action);
    ok = batch.commit() && ok;
    if (!ok) {
        kLog.config(__LINE__, "cannot store the shutdown settings");
        return ERROR_WRITE_FAULT;
    }
    kLog.info(__LINE__, "shutdown settings stored: Enable " + std::to_string(data->Enable) + ", Timeout " +
                            std::to_string(data->Timeout) + ", Action " + std::to_string(data->Action) + " " +
                            standin::changedBy());
    return 0;
}

int doGetAllofWDT(WDTDATA *data)
{
    if (auto chosen = standin::watchCall("GetAllofWDT", [] { return std::string(); }))
        return static_cast<int>(*chosen);
    if (data == nullptr || standin::faultRequested("GetAllofWDT"))
        return 0;
    WDTDATA out = kDefaultWdt;
    RegKey key;
    key.open(kWdtKey);
    bool ok = readSetting(key, "watchdog", "Enable", out.Enable);
    ok = readSetting(key, "watchdog", "Interval", out.Interval) && ok;
    ok = readSetting(key, "watchdog", "Timeout", out.Timeout) && ok;
    ok = readSetting(key, "watchdog", "Action", out.Action) && ok;
    if (!ok)
        return 0;
    *data = out;
    return 1;
}

int doSetAllofWDT(WDTDATA *data)
{
    if (auto chosen = standin::watchCall("SetAllofWDT", [&] {
            return data == nullptr
                       ? std::string("null")
                       : standin::fields(data->Enable, data->Interval, data->Timeout, data->Action, data->Reserved);
        }))
        return static_cast<int>(*chosen);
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
        kLog.config(__LINE__, "watchdog settings refused: " + why);
        return ERROR_INVALID_PARAMETER;
    }
    RegKey key;
    standin::RegistryBatch batch;
    bool ok = key.create(kWdtKey) && key.writeSigned("Enable", data->Enable) &&
              key.writeNumber("Interval", data->Interval) && key.writeNumber("Timeout", data->Timeout) &&
              key.writeSigned("Action", data->Action);
    ok = batch.commit() && ok;
    if (!ok) {
        kLog.config(__LINE__, "cannot store the watchdog settings");
        return ERROR_WRITE_FAULT;
    }
    kLog.info(__LINE__, "watchdog settings stored: Enable " + std::to_string(data->Enable) + ", Interval " +
                            std::to_string(data->Interval) + ", Timeout " + std::to_string(data->Timeout) +
                            ", Action " + std::to_string(data->Action) + " " + standin::changedBy());
    return 0;
}

} // namespace

extern "C" int GetTimeoutAct(LONG *when, LONG *after, LONG action)
{
    return standin::guarded(kSource, "GetTimeoutAct", int {0}, [&] { return doGetTimeoutAct(when, after, action); });
}

extern "C" int SetTimeoutAct(LONG when, LONG after, LONG *action)
{
    return standin::guarded(kSource, "SetTimeoutAct", int {0}, [&] { return doSetTimeoutAct(when, after, action); });
}

extern "C" int GetAllofShutDown(SHUTDOWNDATA *data)
{
    return standin::guarded(kSource, "GetAllofShutDown", int {0}, [&] { return doGetAllofShutDown(data); });
}

extern "C" int SetAllofShutDown(SHUTDOWNDATA *data)
{
    return standin::guarded(kSource, "SetAllofShutDown", int {ERROR_WRITE_FAULT},
                            [&] { return doSetAllofShutDown(data); });
}

extern "C" int GetAllofWDT(WDTDATA *data)
{
    return standin::guarded(kSource, "GetAllofWDT", int {0}, [&] { return doGetAllofWDT(data); });
}

extern "C" int SetAllofWDT(WDTDATA *data)
{
    return standin::guarded(kSource, "SetAllofWDT", int {ERROR_WRITE_FAULT}, [&] { return doSetAllofWDT(data); });
}
