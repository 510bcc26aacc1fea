#include "settings/syslog.h"
#include "settings/audit.h"

#include "agentlib/hostbase.h"

namespace settings::syslog {

namespace {

constexpr const char *kSource = "syslog";
constexpr const char *kTitle = "TITTLE_SYSLOG_ID";
constexpr size_t kMessageSize = 80;
constexpr const char *kSyslogKey = "SOFTWARE\\MIROVAN\\DUVERURAVOR\\REPORTTABLE\\EVENTLOG";
constexpr const char *kCycleValue = "CYCLE";
constexpr const char *kCycleEvent = "Eventlog_Cycle_Event";

// Wakes the monitor; nothing happens when it does not listen.
void SignalCycleEvent()
{
    HANDLE event = OpenEvent(0, 0, kCycleEvent);
    if (event == nullptr)
        return;
    SovLog(g_debug_flag, kSource, __LINE__, "Open Eventlog_Cycle_Event Success.\n");
    SetEvent(event);
    CloseHandle(event);
}

} // namespace

int GetIntervalValue(int32_t *value)
{
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kSyslogKey, 0, 0, &key) != 0) {
        SovLog(g_debug_flag, kSource, __LINE__, "Open SOV_REG_SYSLOG_SUB_KEY failed.\n");
        return 0;
    }
    DWORD type = REG_NONE;
    DWORD data = 0;
    DWORD size = sizeof data;
    // The size goes in as the buffer's capacity and comes back as the bytes stored. The text "abc"
    // with its terminator also takes 4 bytes, so the size alone would not tell it from a number.
    LONG rc = RegQueryValueEx(key, kCycleValue, nullptr, &type, reinterpret_cast<BYTE *>(&data), &size);
    RegCloseKey(key);
    // Only a 32-bit number counts: a short text fits the buffer too.
    if (rc != 0 || type != REG_DWORD || size != sizeof data) {
        SovLog(g_debug_flag | SOV_LOG_CONFIG, kSource, __LINE__, "Get Cycle value failed.\n");
        return 0;
    }
    *value = static_cast<int32_t>(data);
    return 1;
}

int SetIntervalValue(int32_t value)
{
    HKEY key = nullptr;
    DWORD disposition = 0;
    // Creates the key when it is absent and opens it otherwise, so a first store needs no earlier
    // setup.
    if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, kSyslogKey, 0, "", 0, KEY_ALL_ACCESS, nullptr, &key, &disposition) != 0) {
        SovLog(g_debug_flag | SOV_LOG_CONFIG, kSource, __LINE__, "Open SOV_REG_SYSLOG_SUB_KEY failed.\n");
        return 0;
    }
    const DWORD data = static_cast<DWORD>(value);
    LONG rc = RegSetValueEx(key, kCycleValue, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&data), sizeof data);
    RegCloseKey(key);
    if (rc != 0) {
        SovLog(g_debug_flag | SOV_LOG_CONFIG, kSource, __LINE__, "Set Cycle value failed.\n");
        return 0;
    }
    return 1;
}

Values Load()
{
    // Set before the call, because a failed read leaves it untouched; that is why the result can
    // be ignored.
    int32_t stored = kDefaultCycle;
    GetIntervalValue(&stored);
    return {stored};
}

// Both bounds are accepted: 10 and 3600 are shown as they are, while 9 and 3601 become 300.
int32_t ShownCycle(int32_t stored) { return stored < kMinCycle || stored > kMaxCycle ? kDefaultCycle : stored; }

std::optional<Message> Check(const Values &, const Values &edited)
{
    // The empty case is tested first, as the comparisons after it read the number.
    if (!edited.interval || *edited.interval < kMinCycle || *edited.interval > kMaxCycle)
        return Range(kTitle, "SYSLOG_SETTING_ERR_ID", kMinCycle, kMaxCycle, kMessageSize);
    return std::nullopt;
}

namespace {

const keys::Key<Values, Values> kKeys[] = {
    keys::EntryKey<Values, &Values::interval>("interval", "SYSLOG_MONITOR_ID", kMinCycle, kMaxCycle)};

const keys::Table<Values, Values> kTable {kKeys, {}, {}, nullptr, keys::Same<Values>};

} // namespace

const keys::Table<Values, Values> &Keys() { return kTable; }

namespace {

// The area's writes; Store makes them through the one recorded store path.
bool Write(const Values &loaded, const Values &edited, const Notifier &notify)
{
    return StoreChanged(loaded, edited, notify, Check, [&] {
        // A failed write is said, and the typed value stays for another try.
        if (SetIntervalValue(*edited.interval) != 1) {
            notify(Titled(kTitle, "STORERR_WRITE_ID"));
            return false;
        }
        // Only a stored value is announced to the monitor.
        SignalCycleEvent();
        return true;
    });
}

} // namespace

bool Store(const Values &loaded, const Values &edited, const Notifier &notify)
{
    return audit::RecordedStore<Model>(notify, Write, loaded, edited);
}

} // namespace settings::syslog
