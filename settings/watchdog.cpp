#include "settings/watchdog.h"
#include "settings/audit.h"

#include "agentlib/hostbase.h"

int CmpWDTChanged(WDTDATA saved, WDTDATA current)
{
    const bool same = saved.Enable == current.Enable && saved.Interval == current.Interval &&
                      saved.Timeout == current.Timeout && saved.Action == current.Action;
    return same ? 0 : 1;
}

namespace settings::watchdog {

Loaded Load()
{
    Loaded loaded;
    loaded.loaded = GetAllofWDT(&loaded.record) != 0;
    loaded.saved = loaded.record;
    if (!loaded.loaded) {
        SovLog(g_debug_flag, "wdt_ipmi", __LINE__, "Can't get WDT's settings!");
        loaded.record.Enable = 0;
        return loaded;
    }
    loaded.values = {loaded.record.Enable != 0, static_cast<long>(loaded.record.Timeout),
                     static_cast<long>(loaded.record.Interval), power::RowsOfAction(loaded.record.Action)};
    return loaded;
}

std::optional<Message> Check(const Loaded &, const Values &edited)
{
    if (!edited.monitor)
        return std::nullopt;
    // The timeout first: only its message shows when both are wrong.
    if (auto refusal = power::OutOfRange(kTimeout, edited.timeout))
        return refusal;
    return power::OutOfRange(kInterval, edited.interval);
}

namespace {

constexpr char kAreaName[] = "watchdog";
using KeysWatchdog = power::PowerKeys<Loaded, Values, true, true, kAreaName>;
const auto kKeys = KeysWatchdog::Make("WDT_HANG_ID", kTimeout, &kInterval, "WDT_INTERVAL_ID");
const keys::Table<Loaded, Values> kTable {kKeys, {}, {}, nullptr, keys::ValuesOf<Loaded>};

} // namespace

const keys::Table<Loaded, Values> &Keys() { return kTable; }

namespace {

// The area's writes; Store makes them through the one recorded store path.
bool Write(const Loaded &loaded, const Values &edited, const Notifier &notify)
{
    WDTDATA record = loaded.record;
    if (power::Refused(Check(loaded, edited), notify))
        return false;
    if (edited.monitor) {
        record.Enable = 1;
        record.Timeout = static_cast<DWORD>(edited.timeout);
        record.Interval = static_cast<DWORD>(edited.interval);
    } else {
        // Off: the entries are not read; timeout and interval stay as loaded.
        record.Enable = 0;
    }
    if (!loaded.loaded)
        return true;
    // Marked or not, the action follows the lists.
    SetTimeoutAct(edited.rows.when, edited.rows.after, &record.Action);
    if (CmpWDTChanged(loaded.saved, record) == 0)
        return true;
    if (SetAllofWDT(&record) == 0)
        return true;
    notify(power::WriteFailed(kTimeout.titleId, "Can't set WDT's settings !"));
    return false;
}

} // namespace

bool Store(const Loaded &loaded, const Values &edited, const Notifier &notify)
{
    return audit::RecordedStore<Model>(notify, Write, loaded, edited);
}

} // namespace settings::watchdog
