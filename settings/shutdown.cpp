#include "settings/shutdown.h"
#include "settings/audit.h"

#include "agentlib/hostbase.h"

namespace settings::shutdown {

Loaded Load()
{
    Loaded loaded;
    loaded.loaded = GetAllofShutDown(&loaded.record) != 0;
    if (!loaded.loaded) {
        SovLog(g_debug_flag, "shutdown_ipmi", __LINE__, "Can't get shutdown's settings!");
        loaded.record.Enable = 0;
        return loaded;
    }
    loaded.values = {loaded.record.Enable != 0, static_cast<long>(loaded.record.Timeout),
                     power::RowsOfAction(loaded.record.Action)};
    return loaded;
}

std::optional<Message> Check(const Loaded &, const Values &edited)
{
    // With monitoring off the typed timeout is not stored, so an entry of 10 does not block
    // switching off.
    if (!edited.monitor)
        return std::nullopt;
    return power::OutOfRange(kTimeout, edited.timeout);
}

namespace {

constexpr char kAreaName[] = "shutdown";
using KeysShutdown = power::PowerKeys<Loaded, Values, false, false, kAreaName>;
const auto kKeys = KeysShutdown::Make("SHUTDOWN_HANG_ID", kTimeout, nullptr, nullptr);
const keys::Table<Loaded, Values> kTable {kKeys, {}, {}, nullptr, keys::ValuesOf<Loaded>};

} // namespace

const keys::Table<Loaded, Values> &Keys() { return kTable; }

namespace {

// The area's writes; Store makes them through the one recorded store path.
bool Write(const Loaded &loaded, const Values &edited, const Notifier &notify)
{
    SHUTDOWNDATA record = loaded.record;
    if (power::Refused(Check(loaded, edited), notify))
        return false;
    if (edited.monitor) {
        record.Enable = 1;
        record.Timeout = static_cast<DWORD>(edited.timeout);
        SetTimeoutAct(edited.rows.when, edited.rows.after, &record.Action);
    } else {
        if (!loaded.loaded)
            return true;
        // Off: the timeout and action stay as loaded, whatever the entry and
        // the lists show now.
        record.Enable = 0;
    }
    if (SetAllofShutDown(&record) == 0)
        return true;
    notify(power::WriteFailed(kTimeout.titleId, "Can't set shutdown's settings !"));
    return false;
}

} // namespace

bool Store(const Loaded &loaded, const Values &edited, const Notifier &notify)
{
    return audit::RecordedStore<Model>(notify, Write, loaded, edited);
}

} // namespace settings::shutdown
